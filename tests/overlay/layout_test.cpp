/*
 * Checks the overlay layout module against its contract: the built-in default layout and its key
 * order, where the layout file lives, and how that file is created, loaded and saved, plus how
 * divot calibration numbers are read. Loading falls back to the default on a missing or unreadable
 * file and never rewrites it, creation never replaces an existing file, and a failed save prints
 * an error and returns false while leaving the earlier file byte for byte. Every test works in its
 * own TempDir and captures printed errors through console_of.
 */
#include "overlay/layout.h"
#include "support/test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::console_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(DefaultLayout, WidgetsInOrderWithTheCalibrationAndStyling) {
    const Json& layout = overlay::DEFAULT_LAYOUT;
    const Json& widgets = layout.at("widgets");
    // The widgets object keeps insertion order (begin() is "divot", the last is "descent_angle"),
    // so both the count of 30 and the order of keys are part of what is checked.
    ASSERT_EQ(widgets.size(), 30u);
    EXPECT_EQ(widgets.begin().key(), "divot");
    EXPECT_EQ((--widgets.end()).key(), "descent_angle");
    struct Row {
        const char* name;
        int x, y, w, h;
        bool visible;
    };
    // Four sampled widgets pin exact geometry and visibility, one of each visibility at either end
    // of the screen; the rest are only checked below for having exactly five fields.
    for (const Row& row :
         {Row{"divot", 30, 30, 250, 250, true}, Row{"wbb_force_curve", 740, 680, 240, 120, false},
          Row{"offline", 1780, 970, 140, 70, false}, Row{"closure_rate", 1680, 890, 140, 70, true}}) {
        EXPECT_EQ(widgets.at(row.name),
                  (Json{{"x", row.x}, {"y", row.y}, {"w", row.w}, {"h", row.h}, {"visible", row.visible}}))
            << row.name;
    }
    size_t position = 0;
    // position counts widgets in stored order from zero, so "tarnwick_index" must be the sixth
    // widget and "closure_rate" the twenty-fourth.
    for (const auto& [name, widget] : widgets.items()) {
        if (name == "tarnwick_index") {
            EXPECT_EQ(position, 5u);
        }
        if (name == "closure_rate") {
            EXPECT_EQ(position, 23u);
        }
        EXPECT_EQ(widget.size(), 5u) << name;
        ++position;
    }
    // Comparing the single-line dump checks key order and number form together: offsets stay
    // integers (0) while tilt and scale stay floating (0.0, 1.0).
    EXPECT_EQ(dump_json(layout.at("divot_calibration"), -1),
              R"({"offset_x": 0, "offset_y": 0, "tilt_deg": 0.0, "scale": 1.0})");
    EXPECT_EQ(dump_json(layout.at("styling"), -1),
              R"({"theme": "dark", "font_scale": 1.0, "auto_fade_sec": 0})");
}

TEST(LayoutFile, LivesInTheUsersTarnwickConfigFolder) {
    EXPECT_EQ(overlay::layout_file().filename(), "overlay_layout.json");
    EXPECT_EQ(overlay::layout_file().parent_path(), overlay::config_dir());
    EXPECT_EQ(overlay::config_dir().filename(), "tarnwick");
    EXPECT_EQ(overlay::config_dir().parent_path().filename(), ".config");
}

TEST(LayoutFile, CreatedOnceWithTheDefaultAndNeverOverwritten) {
    TempDir dir;
    const fs::path path = dir / "config" / "tarnwick" / "overlay_layout.json";
    overlay::ensure_layout_file(path);
    ASSERT_TRUE(fs::exists(path));
    const std::string written = read_file(path);
    EXPECT_EQ(parse_json(written), overlay::DEFAULT_LAYOUT);
    // The first 15 characters show the file is written indented by two spaces with "widgets" as
    // its first key.
    EXPECT_EQ(written.substr(0, 15), "{\n  \"widgets\": ");

    // Once the file exists its content no longer matters: even unparsable text survives a second
    // ensure_layout_file call untouched.
    write_file(path, "{ not json");
    overlay::ensure_layout_file(path);
    EXPECT_EQ(read_file(path), "{ not json");
}

TEST(LayoutFile, ACreationThatFailsIsReportedNotThrown) {
    TempDir dir;
    // A plain file named config sits where the folder must go, so creation cannot succeed; the
    // call must still return normally and only print the error.
    write_file(dir / "config", "a file where the folder should be");
    const std::string console =
        console_of([&] { overlay::ensure_layout_file(dir / "config" / "overlay_layout.json"); });
    EXPECT_NE(console.find("[!] Error creating layout file: "), std::string::npos) << console;
}

TEST(LoadLayout, ReadsTheFileAndFallsBackToTheDefaultWithoutRewritingIt) {
    TempDir dir;
    const fs::path path = dir / "overlay_layout.json";
    // Loading a missing file yields the default and does not create the file.
    EXPECT_EQ(overlay::load_layout(path), overlay::DEFAULT_LAYOUT);
    EXPECT_FALSE(fs::exists(path));

    write_file(path, R"({"widgets": {}, "divot_calibration": {"offset_x": 12}})");
    // A valid object comes back as written, with no default keys merged in: the missing "styling"
    // stays missing.
    EXPECT_EQ(overlay::load_layout(path),
              (Json{{"widgets", Json::object()}, {"divot_calibration", {{"offset_x", 12}}}}));

    // Truncated JSON, an array, an empty file and a bare string each give the default plus a
    // printed error, and the bad file is left as it was.
    for (const std::string bad : {"{\"widgets\": ", "[1, 2, 3]", "", "\"text\""}) {
        write_file(path, bad);
        Json layout;
        const std::string console = console_of([&] { layout = overlay::load_layout(path); });
        EXPECT_EQ(layout, overlay::DEFAULT_LAYOUT) << bad;
        EXPECT_NE(console.find("[!] Error loading layout"), std::string::npos) << bad;
        EXPECT_EQ(read_file(path), bad);
    }
}

TEST(SaveLayout, WritesTheObjectIndentedAndReportsAFailure) {
    TempDir dir;
    const fs::path path = dir / "new" / "overlay_layout.json";
    const Json layout = {{"widgets", {{"carry", {{"x", 5}}}}}, {"styling", {{"theme", "light"}}}};
    EXPECT_TRUE(overlay::save_layout(layout, path));
    EXPECT_EQ(overlay::load_layout(path), layout);
    EXPECT_EQ(read_file(path).substr(0, 4), "{\n  ");

    // An empty file named blocked is in the way of the folder the save needs, so save_layout must
    // return false instead of throwing.
    write_file(dir / "blocked", "");
    bool saved = true;
    const std::string console =
        console_of([&] { saved = overlay::save_layout(layout, dir / "blocked" / "overlay_layout.json"); });
    EXPECT_FALSE(saved);
    EXPECT_NE(console.find("[!] Error saving layout: "), std::string::npos) << console;
}

TEST(SaveLayout, AWriteThatFailsHalfWayLeavesThePreviousLayoutWhole) {
    TempDir dir;
    const fs::path path = dir / "overlay_layout.json";
    const Json kept = {{"widgets", {{"carry", {{"x", 5}}}}}};
    ASSERT_TRUE(overlay::save_layout(kept, path));
    const std::string before = read_file(path);

    const Json larger = {{"widgets", Json::object()}, {"notes", std::string(64 * 1024, 'x')}};
    bool saved = true;
    std::string console;
    {
        // While disk_full is in scope the 64 KB of notes cannot be written under the 4096 byte
        // limit, so the save fails part way through.
        testing::FileSizeLimit disk_full(4096);
        console = console_of([&] { saved = overlay::save_layout(larger, path); });
    }
    EXPECT_FALSE(saved);
    EXPECT_NE(console.find("[!] Error saving layout: "), std::string::npos) << console;
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(overlay::load_layout(path), kept);
    // Only the layout file remains in the folder: the failed attempt leaves no partial file beside
    // it.
    EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"overlay_layout.json"});
}

TEST(DivotCalibration, OnlyFiniteNumbersCount) {
    const double huge = 1e308;
    struct Case {
        Json calibration;
        double x, y, tilt;
    };
    // Strings, booleans, null, NaN, infinity and arrays all read as 0, while 1e308 is finite and
    // kept with its sign; a calibration that is not an object gives zeros for every field.
    const Case cases[] = {
        {Json{{"offset_x", 40}, {"offset_y", -25.5}, {"tilt_deg", 3.5}}, 40, -25.5, 3.5},
        {Json::object(), 0, 0, 0},
        {Json{{"offset_x", "40"}, {"offset_y", true}, {"tilt_deg", nullptr}}, 0, 0, 0},
        {Json{{"offset_x", std::numeric_limits<double>::quiet_NaN()},
              {"offset_y", std::numeric_limits<double>::infinity()},
              {"tilt_deg", Json::array({1})}},
         0, 0, 0},
        {Json{{"offset_x", huge}, {"offset_y", -huge}, {"tilt_deg", huge}}, huge, -huge, huge},
        {Json("not a map"), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const overlay::DivotCalibration calibration =
            overlay::divot_calibration(Json{{"divot_calibration", c.calibration}});
        EXPECT_EQ(calibration.offset_x, c.x) << c.calibration;
        EXPECT_EQ(calibration.offset_y, c.y) << c.calibration;
        EXPECT_EQ(calibration.tilt_deg, c.tilt) << c.calibration;
    }
    // A whole layout that is not an object also yields zero offsets rather than throwing.
    EXPECT_EQ(overlay::divot_calibration(Json::array()).offset_x, 0);
}

} // namespace
} // namespace twk
