// The Index page in the states a golfer meets, drawn through the shell.
#include "analytics/combine.h"
#include "core/atomic_file.h"
#include "shell_fixture.h"
#include "support/analytics_fixtures.h"
#include "text_boxes.h"
#include "ui/canvas_widget.h"
#include "ui/index_model.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;

// The page palette's values of the roles the page reads.
constexpr const char* ACCENT_TEXT = "#78C4C1";
// The sparkline is found by this fill together with width 2, so both tests that look for it match
// on the pair.
constexpr const char* ACCENT_LINE = "#58B7B4";
constexpr const char* WARN = "#D4A24F";
constexpr const char* TEXT_2 = "#B3BEC2";

// Both constructors switch the view to the Index page, so every `draw()` on this fixture renders
// that page; the second passes an artwork directory on to ShellFixture.
struct IndexFixture : ShellFixture {
    IndexFixture() { ui.view_mode = ui::View::index; }
    explicit IndexFixture(std::filesystem::path artwork) : ShellFixture(std::move(artwork)) {
        ui.view_mode = ui::View::index;
    }

    // Years of shots across the bag: enough for an available Index.
    void add_bag_history(int swings_per_club = 40) {
        // Each shot goes through `append_shot`, so the player index recomputes from the store as
        // it would for live shots.
        for (const Json& shot : testing::realistic_bag_history(swings_per_club))
            store.append_shot(shot);
    }
    // Each snapshot gets a `shot_count` that starts at 100 and rises by one per point: three
    // points get 100, 101 and 102.
    void write_index_history(const std::vector<std::pair<std::string, double>>& points) {
        Json series = Json::array();
        size_t count = 100;
        for (const auto& [at, score] : points)
            series.push_back(Json{{"at", at}, {"score", score}, {"shot_count", count++}});
        // The whole series replaces the file, so each call sets the complete history that the next
        // draw reads, rather than adding to it.
        atomic_write_text(dir / INDEX_HISTORY_NAME, dump_json(series, 1));
    }
    // Each run gets the session id "s" plus its date and an empty station list; only date and
    // score matter to the page's lines.
    void write_combine_history(const std::vector<std::pair<std::string, double>>& runs) {
        Json entries = Json::array();
        for (const auto& [date, score] : runs)
            entries.push_back(Json{
                {"date", date}, {"session_id", "s" + date}, {"score", score}, {"stations", Json::array()}});
        atomic_write_text(dir / COMBINE_HISTORY_NAME, dump_json(entries, 2));
    }
    // Returns the first recorded text that begins with `start`, or nullptr; used where the end of
    // a line varies, such as a club count followed by more text.
    const RecordingCanvas::Call* text_starting(const RecordingCanvas& canvas, std::string_view start) {
        for (const auto* text : canvas.texts()) {
            if (text->text.starts_with(start)) return text;
        }
        return nullptr;
    }
};

// With an empty store the header reads zero clubs, the PROGRESS and COMBINE sections are absent,
// the no-clubs message shows, and the four area labels still draw.
TEST(IndexPage, WithoutShotsItExplainsWhatIsMissing) {
    IndexFixture f;
    const RecordingCanvas canvas = f.draw();
    EXPECT_NE(canvas.find_text("TARNWICK INDEX"), nullptr);
    EXPECT_NE(canvas.find_text("0 Established Clubs  \u2022  All-Time History"), nullptr);
    EXPECT_NE(canvas.find_text("OVERALL SCORE"), nullptr);
    EXPECT_EQ(canvas.find_text("PROGRESS"), nullptr);
    EXPECT_EQ(canvas.find_text("COMBINE"), nullptr);
    EXPECT_NE(canvas.find_text(ui::index_model::NO_CLUBS), nullptr);
    for (const char* area : {"Longest", "Long", "Mid", "Short"})
        EXPECT_NE(canvas.find_text(area), nullptr) << area;
}

// Asserted first, because every later expectation needs a score; on failure the index's reason is
// printed.
TEST(IndexPage, AnAvailableIndexWithItsProgressAndCombine) {
    IndexFixture f;
    f.add_bag_history();
    const IndexResult& index = f.player_index.current();
    ASSERT_EQ(index.status, "available") << index.reason.value_or("");

    RecordingCanvas canvas = f.draw();
    ui::index_model::Inputs inputs;
    inputs.index = &index;
    // The model built with only the index set gives the score string exactly as the page should
    // draw it.
    const auto* score = canvas.find_text(ui::index_model::build_model(inputs).score);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->font.size, 42);
    EXPECT_EQ(score->fill, ACCENT_TEXT);
    EXPECT_NE(f.text_starting(canvas, "Carry spread ratio "), nullptr);
    EXPECT_NE(f.text_starting(canvas, "Anchor carry "), nullptr);
    EXPECT_NE(canvas.find_text(ui::index_model::NO_HISTORY), nullptr);
    EXPECT_NE(canvas.find_text(ui::index_model::NO_COMBINE), nullptr);
    // Matched by prefix, because the header line continues after the club count.
    const std::string established = std::to_string(index.established_clubs.size()) + " Established Clubs";
    EXPECT_NE(f.text_starting(canvas, established), nullptr);
    EXPECT_NE(canvas.find_text("\u2605 " + index.established_clubs.front()), nullptr);

    // One snapshot: no change yet and no sparkline.
    f.write_index_history({{"2026-05-01T10:00:00", 61.2}});
    // Each history write is followed by a fresh draw that replaces the canvas, so every block
    // checks only the newest files.
    canvas = f.draw();
    EXPECT_EQ(canvas.find_text("First snapshot")->fill, TEXT_2);
    for (const auto& call : canvas.calls())
        EXPECT_FALSE(call.kind == "line" && call.fill == ACCENT_LINE && call.width == 2) << "a sparkline";

    // A rise, then a fall: the change line takes its colour, the sparkline marks the best.
    f.write_index_history({{"2026-05-01T10:00:00", 61.2}, {"2026-05-02T10:00:00", 62.4}});
    canvas = f.draw();
    // 62.4 - 61.2 = +1.2 takes the accent colour; in the next step 62.1 - 62.4 = -0.3 takes WARN.
    EXPECT_EQ(canvas.find_text("+1.2 vs last snapshot")->fill, ACCENT_TEXT);
    f.write_index_history(
        {{"2026-05-01T10:00:00", 61.2}, {"2026-05-02T10:00:00", 62.4}, {"2026-05-03T10:00:00", 62.1}});
    canvas = f.draw();
    EXPECT_EQ(canvas.find_text("-0.3 vs last snapshot")->fill, WARN);
    EXPECT_NE(canvas.find_text("Best 62.4  \u00b7  2026-05-02  \u00b7  3 snapshots"), nullptr);
    // The last matching line is kept; with three snapshots it must carry three points.
    const RecordingCanvas::Call* spark = nullptr;
    for (const auto& call : canvas.calls()) {
        if (call.kind == "line" && call.fill == ACCENT_LINE && call.width == 2) spark = &call;
    }
    ASSERT_NE(spark, nullptr);
    ASSERT_EQ(spark->points.size(), 3u);
    // Canvas y grows downward, so the 62.4 point having a smaller y than the 61.2 point means it
    // is drawn higher.
    EXPECT_LT(spark->points[1].y, spark->points[0].y) << "the higher score sits higher";
    EXPECT_NE(canvas.find_text("2026-05-01"), nullptr);
    EXPECT_NE(canvas.find_text("2026-05-03"), nullptr);
    EXPECT_NE(canvas.find_text("62.4"), nullptr);

    // Combine histories: the singular and the plural.
    f.write_combine_history({{"2026-05-02T18:00:00", 66.5}});
    canvas = f.draw();
    EXPECT_NE(canvas.find_text("Latest 66.5  \u00b7  2026-05-02"), nullptr);
    EXPECT_NE(canvas.find_text("Best 66.5  \u00b7  2026-05-02  \u00b7  1 run"), nullptr);
    f.write_combine_history({{"2026-05-02T18:00:00", 66.5}, {"2026-05-09T18:00:00", 64.0}});
    canvas = f.draw();
    EXPECT_NE(canvas.find_text("Latest 64.0  \u00b7  2026-05-09"), nullptr);
    EXPECT_NE(canvas.find_text("Best 66.5  \u00b7  2026-05-02  \u00b7  2 runs"), nullptr);
}

// A live combine with two stations: ten PW shots are tagged to the short station and none to the
// long one.
TEST(IndexPage, ALiveRunShowsEachStationsProgress) {
    IndexFixture f;
    f.add_bag_history();
    f.combine.apply_range_combine(
        Json{{"stations", Json::array({Json{{"role", "short"}, {"club", "PW"}},
                                       Json{{"role", "long"}, {"club", "4 Hybrid"}}})},
             {"session_id", "s"}});
    for (int i = 0; i < 10; ++i) {
        Json shot = testing::spec_shot(
            testing::ShotSpec{"PW", 92.0 + 0.3 * (i % 3), 24.5, 9000, 118, 0.5 * (i % 3)}, i);
        shot["combine_station"] = "short";
        f.store.append_shot(shot);
    }
    const RecordingCanvas canvas = f.draw();
    // "4 Hybrid" is shortened to "4H", the full station shows a check mark and the empty one reads
    // 0/10.
    const auto* run = f.text_starting(canvas, "PW 10/10 \u2713 \u00b7 4H 0/10");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->fill, ACCENT_TEXT);
}

TEST(IndexPage, ClubRowsCarryTheirTierAndPressureSentence) {
    IndexFixture f;
    f.add_bag_history();
    // A club with a composite but too few swings to be established.
    for (int i = 0; i < 16; ++i)
        f.store.append_shot(testing::spec_shot(
            testing::ShotSpec{"4 Hybrid", 128.0 + (i % 4), 14, 4200, 195, 1.0 * (i % 3)}, i));
    // Twelve traced 7 irons: the four longest with more weight on the lead foot than the four
    // shortest.
    std::vector<std::pair<double, size_t>> traced;
    // Collects the first twelve 7 Iron shots as (carry, store index) pairs; sorting then orders
    // them by carry, shortest first.
    for (size_t i = 0; i < f.store.session_shots().size() && traced.size() < 12; ++i) {
        const Json& shot = f.store.session_shots()[i];
        if (shot["club"] == "7 Iron")
            traced.emplace_back(shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"], i);
    }
    std::sort(traced.begin(), traced.end());
    for (size_t rank = 0; rank < traced.size(); ++rank) {
        // Ranks 0–3 (the shortest carries) get 57, ranks 8–11 (the longest) get 66 and the middle
        // four get 61, so the sentence reads best 66% and worst 57%.
        const double left = rank < 4 ? 57.0 : rank >= 8 ? 66.0 : 61.0;
        f.store.edit_shot(traced[rank].second)["pressure_metrics"] = Json{{"pct_left_at_impact", left}};
    }
    const RecordingCanvas canvas = f.draw();
    // The mini row's name has two leading spaces; its tier text is looked for on the same y.
    const auto* mini = canvas.find_text("  4 Hybrid");
    ASSERT_NE(mini, nullptr);
    bool tier_shown = false;
    for (const auto* text : canvas.texts()) {
        tier_shown |= text->y1 == mini->y1 &&
                      (text->text.ends_with("  PROVISIONAL") || text->text.ends_with("  UNRATED"));
    }
    EXPECT_TRUE(tier_shown);
    const auto* sentence = canvas.find_text("Best 7 irons: 66% lead foot at impact \u00b7 worst: 57%");
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->fill, ACCENT_TEXT);

    // The same lead shares read from the other foot for a left-handed golfer.
    f.equipment.is_left_handed = true;
    const RecordingCanvas left = f.draw();
    EXPECT_NE(left.find_text("Best 7 irons: 34% lead foot at impact \u00b7 worst: 43%"), nullptr);
}

// Paints into a real 1100 x 720 image through `paint_frame`, with a TextBoxes recorder wrapping
// the canvas to collect each text's box; console output is captured so a drawing error fails the
// test.
TEST(IndexPage, TheSmallestWindowKeepsEveryTextInsideItsPane) {
    IndexFixture f(ui::asset_dir());
    f.add_bag_history();
    f.write_index_history(
        {{"2026-05-01T10:00:00", 61.2}, {"2026-05-02T10:00:00", 62.4}, {"2026-05-03T10:00:00", 62.1}});
    f.write_combine_history({{"2026-05-02T18:00:00", 66.5}, {"2026-05-09T18:00:00", 64.0}});
    f.combine.apply_range_combine(
        Json{{"stations",
              Json::array({Json{{"role", "short"}, {"club", "PW"}}, Json{{"role", "mid"}, {"club", "7 Iron"}},
                           Json{{"role", "long"}, {"club", "5 Hybrid"}}})},
             {"session_id", "s"}});
    f.ui.copy_feedback.reset();
    QImage image(1100, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    std::vector<testing::TextBoxes::Box> boxes;
    const std::string out = testing::console_of([&] {
        ui::paint_frame(painter, 1100, 720, [&](ui::Canvas& canvas) {
            testing::TextBoxes recorder(canvas);
            f.shell.draw_screen(recorder);
            boxes = recorder.boxes;
        });
    });
    EXPECT_EQ(out.find(std::string(ui::DRAWING_ERROR)), std::string::npos) << out;

    // The panes as the page lays them out at this width: the drawer is open.
    const double offset = 300, width = 1100 - offset, score_w = std::floor(0.32 * width);
    const double score_x0 = offset + 6, score_x1 = score_x0 + score_w;
    const double detail_x0 = offset + score_w + 12, detail_x1 = detail_x0 + width - score_w - 18;
    bool combine_seen = false;
    for (const auto& box : boxes) {
        // Boxes left of the page or above y 98 belong to the drawer or header and are not checked.
        if (box.x1 < offset || box.y1 < 98) continue; // the chrome and the header bar
        const bool in_score = box.x1 >= score_x0 && box.x2 <= score_x1;
        const bool in_detail = box.x1 >= detail_x0 && box.x2 <= detail_x1;
        EXPECT_TRUE(in_score || in_detail) << box.text << " at " << box.x1 << ".." << box.x2;
        // Every text must also end at least 12 px above the window's bottom edge.
        EXPECT_LE(box.y2, 720 - 12) << box.text;
        combine_seen |= box.text == "COMBINE";
    }
    EXPECT_TRUE(combine_seen);
}

// Only "<n> Hybrid" and "<n> Wood" are shortened; irons, Driver, the reversed "Hybrid 4" and the
// prefixed "Big 5 Wood" stay as they are.
TEST(IndexModel, ShortClubNamesAndTheRunLine) {
    for (const auto& [club, shown] :
         std::vector<std::pair<std::string, std::string>>{{"4 Hybrid", "4H"},
                                                          {"5 Wood", "5W"},
                                                          {"7 Iron", "7 Iron"},
                                                          {"Driver", "Driver"},
                                                          {"Hybrid 4", "Hybrid 4"},
                                                          {"Big 5 Wood", "Big 5 Wood"}})
        EXPECT_EQ(ui::index_model::short_club_name(club), shown) << club;

    ui::index_model::Inputs inputs;
    combine::RunResult run;
    run.status = combine::Status::complete;
    run.score = 67.6;
    run.stations = {{combine::Role::mid, "7 Iron", 10, 10, true, 0.9, 0.8, 71.2},
                    {combine::Role::long_game, "5 Wood", 10, 10, true, 0.8, 0.7, 64.0}};
    // With a live run and no index, the combine section has two lines, the second being the run
    // line, and the model reports itself unavailable with the generic reason.
    inputs.live_run = run;
    const auto model = ui::index_model::build_model(inputs);
    ASSERT_EQ(model.combine.size(), 2u);
    EXPECT_EQ(model.combine[1].text, "Run 67.6  \u00b7  7 Iron 10/10 \u2713 \u00b7 5W 10/10 \u2713");
    EXPECT_FALSE(model.available);
    EXPECT_EQ(model.reason, "Not enough data yet");
}

} // namespace
} // namespace twk
