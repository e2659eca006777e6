// The report's pages as a golfer sees them: what each page says, where, and that the file a
// viewer opens shows the same pictures.
#include "pdf_tools.h"
#include "report/session_pdf.h"
#include "support/analytics_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using report::DrawnString;
using report::ReportInputs;

// Loads the font faces on the first call and hands every test the same set. A function-local
// static is initialised only once, even if tests run on several threads.
const report::FontFaces& faces() {
    static const report::FontFaces loaded = report::load_font_faces();
    return loaded;
}

// Builds a session record around the given shots, moving each one into the array. The id and
// creation time are fixed, so header strings can be predicted. The default name holds a slash,
// colon and exclamation mark, so titles must be drawn exactly as given.
Json session_of(std::vector<Json> shots, const std::string& name = "Range: Tues / 7i!") {
    Json list = Json::array();
    for (Json& shot : shots)
        list.push_back(std::move(shot));
    return Json{{"id", "s"}, {"name", name}, {"created_at", "2026-10-02 18:30"}, {"shots", list}};
}

// Makes count shots of one club whose values cycle. Ball speed steps by 0.3 over five shots, and
// carry runs from carry - 3 to carry + 3 over seven shots. With the default 158, shot 0 carries
// 155 and shot 6 carries 161.
std::vector<Json> swings(int count, const std::string& club = "7 Iron", double carry = 158) {
    std::vector<Json> shots;
    for (int i = 0; i < count; ++i)
        shots.push_back(testing::spec_shot(
            testing::ShotSpec{club, 112.0 + (i % 5) * 0.3, 16.5, 6600, carry + (i % 7) - 3, 1.0 * (i % 3)},
            i));
    return shots;
}

// Returns the first drawn string whose text matches exactly, or nullptr. The pointer stays valid
// only while the vector lives, and tests compare such pointers to learn the drawing order.
const DrawnString* find(const std::vector<DrawnString>& strings, std::string_view text) {
    for (const DrawnString& s : strings) {
        if (s.text == text) return &s;
    }
    return nullptr;
}
// Like find, but matches a prefix, for lines whose tail holds numbers the test does not pin.
const DrawnString* starting(const std::vector<DrawnString>& strings, std::string_view start) {
    for (const DrawnString& s : strings) {
        if (s.text.starts_with(start)) return &s;
    }
    return nullptr;
}

// 120 shots at fifty rows a page give pages of 50, 50 and 20 rows, each titled with its own range
// out of the total.
TEST(ReportPages, ShotPagesCountFiftyRowsAndThePdfHasThreeObjectsAPage) {
    const Json session = session_of(swings(120));
    const ReportInputs inputs = report::report_inputs(session, false, nullptr, std::nullopt);
    const auto pages = report::render_shot_pages(inputs, faces());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(find(pages[0].strings(), "Range: Tues / 7i! \u2014 shots 1\u201350 of 120"), nullptr);
    EXPECT_NE(find(pages[1].strings(), "Range: Tues / 7i! \u2014 shots 51\u2013100 of 120"), nullptr);
    EXPECT_NE(find(pages[2].strings(), "Range: Tues / 7i! \u2014 shots 101\u2013120 of 120"), nullptr);

    // The last progress call reports page 4 of 4. At three objects a page that makes twelve
    // objects, and two more put the catalog at object 14, so the xref table lists 15 entries
    // counting object 0.
    std::vector<std::pair<size_t, size_t>> progress;
    const std::string pdf =
        report::pdf_bytes(inputs, faces(), [&](size_t page, size_t n) { progress.emplace_back(page, n); });
    EXPECT_EQ(progress.back(), (std::pair<size_t, size_t>{4, 4}));
    EXPECT_NE(pdf.find("\n14 0 obj\n<< /Type /Catalog"), std::string::npos);
    EXPECT_NE(pdf.find("xref\n0 15\n"), std::string::npos);

    // A session without shots still has its one shot page.
    const Json empty = session_of({});
    EXPECT_EQ(
        report::render_shot_pages(report::report_inputs(empty, false, nullptr, std::nullopt), faces()).size(),
        1u);
}

// Without an index the line falls back to a fixed text, and with too little coverage it shows the
// index's own reason. With a score it shows one decimal, so 72.44 reads 72.4.
TEST(ReportPages, TheProgressLineSaysWhatTheIndexSays) {
    const Json session = session_of(swings(12));
    const auto progress_of = [&](const IndexResult* index, std::optional<index_history::Trend> trend) {
        return report::render_summary_page(report::report_inputs(session, false, index, trend), faces())
            .strings();
    };
    EXPECT_NE(find(progress_of(nullptr, std::nullopt), "Tarnwick Index: Index needs more established clubs"),
              nullptr);
    IndexResult insufficient;
    insufficient.status = "insufficient_coverage";
    insufficient.reason = "Need established clubs in at least two carry bands";
    EXPECT_NE(find(progress_of(&insufficient, std::nullopt),
                   "Tarnwick Index: Need established clubs in at least two carry bands"),
              nullptr);

    IndexResult available;
    available.status = "available";
    available.score = 72.44;
    // A negative change is drawn in TEXT_2, and a zero change reads +0.0 in TEAL. The best line
    // keeps only the date part of the snapshot timestamp.
    for (const auto& [delta, colour] : std::vector<std::pair<double, report::Rgb>>{
             {-0.3, report::colour::TEXT_2}, {0.0, report::colour::TEAL}}) {
        index_history::Trend trend{72.4, 72.7, delta, 74.1, "2026-09-30T18:00:00", 5};
        const auto strings = progress_of(&available, trend);
        EXPECT_NE(find(strings, "Tarnwick Index 72.4"), nullptr);
        const DrawnString* line =
            starting(strings, delta < 0 ? "-0.3 vs last snapshot" : "+0.0 vs last snapshot");
        ASSERT_NE(line, nullptr) << delta;
        EXPECT_EQ(line->colour, colour) << delta;
        EXPECT_NE(find(strings, "best 74.1 on 2026-09-30"), nullptr);
    }
}

// Twelve 7 Irons and six Drivers make 18 shots. Excluding one 7 Iron leaves 11 in its club line
// and 1 in the left-out count, and the Driver's longer carry puts its line first.
TEST(ReportPages, ClubLinesTheLeftOutLineAndTheFooter) {
    std::vector<Json> shots = swings(12);
    for (Json& driver : swings(6, "Driver", 240)) {
        driver["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] = 148.0;
        shots.push_back(driver);
    }
    shots[0]["excluded"] = true;
    Json session = session_of(shots);
    session["notes"] = std::string(139, 'a') + "\u00e9\u00e9 and more";
    const auto strings =
        report::render_summary_page(report::report_inputs(session, false, nullptr, std::nullopt), faces())
            .strings();
    EXPECT_NE(find(strings, "2026-10-02 18:30   \u00b7   18 shots"), nullptr);
    // Notes keep 140 characters, the last one whole.
    EXPECT_NE(find(strings, "Notes: " + std::string(139, 'a') + "\u00e9"), nullptr);
    const DrawnString* driver = starting(strings, "Driver  ");
    const DrawnString* seven = starting(strings, "7 Iron  11  ");
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(seven, nullptr);
    // Strings are kept in drawing order, so pointer offsets into the vector show which line was
    // drawn first.
    EXPECT_LT(driver - strings.data(), seven - strings.data()) << "longest carry first";
    EXPECT_NE(find(strings, "Left out of the averages: 1 flagged suspect/excluded"), nullptr);
    EXPECT_NE(starting(strings, "Generated "), nullptr);
    // The footer's right edge sits at x = 1240 - 70.
    EXPECT_EQ(starting(strings, "Generated ")->x2, 1240 - 70);
}

// All three shots are flagged suspect, so nothing is clean: the summary says so and the chart has
// no points.
TEST(ReportPages, SessionsWithoutCleanShotsOrWithEqualCarries) {
    std::vector<Json> suspect = swings(3);
    for (Json& shot : suspect)
        shot["_data_quality"] =
            Json{{"suspect", true}, {"issues", Json::array({"negative total_spin_rpm (-471)"})}};
    const Json none_clean = session_of(suspect);
    const auto strings =
        report::render_summary_page(report::report_inputs(none_clean, false, nullptr, std::nullopt), faces())
            .strings();
    EXPECT_NE(find(strings, "No clean shots in this session"), nullptr);
    EXPECT_NE(find(strings, "No plottable shots"), nullptr);
    // The flag shows only its first word on the shot page.
    const auto page =
        report::render_shot_pages(report::report_inputs(none_clean, false, nullptr, std::nullopt), faces());
    EXPECT_NE(find(page[0].strings(), "suspect"), nullptr);

    // Four shots with one carry would give a zero-width range, yet the chart must still plot them.
    std::vector<Json> level = swings(4);
    for (Json& shot : level)
        shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = 150.0;
    const auto plotted = report::render_summary_page(
                             report::report_inputs(session_of(level), false, nullptr, std::nullopt), faces())
                             .strings();
    EXPECT_EQ(find(plotted, "No plottable shots"), nullptr);
    // The range is widened by 5 yards each way: the grid reads 147.5, 150 and 152.5.
    EXPECT_NE(find(plotted, "150"), nullptr);
}

// The expected clubs are rebuilt from the rows the chart can plot: clean, with both carry and
// offline numbers, each club once, in first-seen order.
TEST(ReportPages, EveryClubOfABagSessionIsNamedInTheLegendInsideTheMargins) {
    std::vector<Json> shots;
    for (const auto& club : testing::realistic_bag()) {
        for (Json& shot : swings(6, club.name, club.carry)) {
            shot["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] = club.ball_mph;
            shots.push_back(shot);
        }
    }
    const Json session = session_of(shots);
    const ReportInputs inputs = report::report_inputs(session, false, nullptr, std::nullopt);
    const auto strings = report::render_summary_page(inputs, faces()).strings();
    std::vector<std::string> plotted;
    for (const ReportRow& row : inputs.rows) {
        if (row.clean() && row.number(Column::carry_yds) && row.number(Column::offline_yds) &&
            std::find(plotted.begin(), plotted.end(), row.cell(Column::club)) == plotted.end())
            plotted.push_back(row.cell(Column::club));
    }
    ASSERT_GT(plotted.size(), 6u);
    const double footer = 1754 - 60;
    for (const std::string& club : plotted) {
        const DrawnString* entry = nullptr;
        // The last size-16 string bearing the club's name is taken as its legend entry, so the
        // same name drawn at another size elsewhere is not mistaken for it.
        for (const DrawnString& s : strings) {
            if (s.text == club && s.size == 16) entry = &s;
        }
        ASSERT_NE(entry, nullptr) << club;
        EXPECT_GE(entry->x1, 70) << club;
        EXPECT_LE(entry->x2, 1240 - 70) << club;
        EXPECT_LT(entry->y2, footer) << club;
    }
}

// Sixty-two shots give two shot pages, and the file has three pages in all. The two extra records
// carry wrongly typed values and a quoted, multi-line club name, and qpdf must still accept the
// file.
TEST(ReportPages, WhatAViewerShowsIsThePage) {
    testing::TempDir dir;
    std::vector<Json> shots = swings(60);
    shots.push_back(parse_json(R"({"club": "7 Iron, \"Blue\"\nline", "total_spin_rpm": "nan",
        "open_golf_coach": {"shot_name": {"left_handed": "Draw"}, "us_customary_units": {"carry_distance_yards": true}}})"));
    shots.push_back(
        parse_json(R"({"_data_quality": {"suspect": true, "issues": [5, null]}, "shot_number": "x"})"));
    const Json session = session_of(shots, "Pr\u00e4zision \u2014 Wedges");
    const ReportInputs inputs = report::report_inputs(session, false, nullptr, std::nullopt);
    const auto path = report::write_pdf(inputs, dir / "report.pdf", faces());
    const testing::PdfReport checked = testing::check_pdf(path);
    EXPECT_TRUE(checked.qpdf_ok) << checked.qpdf_output;
    EXPECT_EQ(checked.pages, 3);
    // The file must hold one image per page. The page the viewer renders at index 1 must match the
    // summary page drawn in memory, to a mean difference under 4.0.
    EXPECT_EQ(checked.images.size(), 3u);
    const QImage shown = testing::render_pdf_page(path, 1, dir.path());
    const QImage drawn = report::render_summary_page(inputs, faces()).image();
    ASSERT_FALSE(shown.isNull());
    EXPECT_LT(testing::mean_difference(drawn, shown), 4.0);
}

} // namespace
} // namespace twk
