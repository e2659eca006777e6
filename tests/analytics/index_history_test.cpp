/*
 * Exercises the Index history store. record turns an available IndexResult into a dated snapshot
 * and writes the whole series back as one JSON array. load reads the series, filters it and sets
 * an unparsable file aside, and trend summarises a series. available builds the result that the
 * record tests store, and History gives each test a fresh temporary folder and history path. The
 * later tests cover which snapshots are written or replaced, which loaded entries survive, and how
 * corrupt or unwritable files are handled without losing data.
 */
#include "analytics/index_history.h"
#include "core/atomic_file.h"
#include "support/test_support.h"

#include <ctime>
#include <gtest/gtest.h>
#include <limits>

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::local_time;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// An available Index over two clubs: areas A and C have a score, B and D none; the putter has
// attributes but no composite.
IndexResult available(double score) {
    // Only areas A and C get scores and only Driver and 7 Iron get composites, so the snapshot
    // should keep just those; the putter's shape alone must not appear.
    IndexResult result;
    result.status = "available";
    result.score = score;
    result.tier = IndexTier::INDEX;
    result.established_clubs = {"Driver", "7 Iron"};
    const char* codes[] = {"A", "B", "C", "D"};
    for (size_t i = 0; i < 4; ++i)
        result.game_areas[i].code = codes[i];
    result.game_areas[0].score = 80.0;
    result.game_areas[2].score = 70.5;
    result.clubs["Driver"].composite = Composite{80.04, ConfidenceTier::ESTABLISHED};
    result.clubs["7 Iron"].composite = Composite{70.5, ConfidenceTier::ESTABLISHED};
    result.clubs["Putter"].shape = AttributeEntry{0.9, 30, ConfidenceTier::ESTABLISHED};
    return result;
}

struct History {
    TempDir dir;
    // This is declared after dir because members initialise in declaration order, so the folder
    // exists before the path is built from it.
    fs::path path = dir / "tarnwick_index_history.json";
};

TEST(IndexHistory, RecordsAnAvailableIndexAsADatedSnapshot) {
    History h;
    // record returns the written snapshot, or nothing when it records nothing; the time argument
    // supplies its "at" stamp.
    const auto written = index_history::record(available(75.3), 420, h.path, local_time(2025, 3, 14, 9, 30));
    ASSERT_TRUE(written);
    const Json expected = Json::parse(R"({
        "at": "2025-03-14T09:30:00", "score": 75.3, "shot_count": 420,
        "established_clubs": ["Driver", "7 Iron"],
        "game_areas": {"A": 80.0, "C": 70.5},
        "clubs": {"7 Iron": 70.5, "Driver": 80.04}})");
    // The snapshot keeps the score, shot count and established clubs, but only the game areas and
    // clubs that have a score.
    EXPECT_EQ(Json(*written), Json(expected));
    EXPECT_EQ(index_history::load(h.path), std::vector<Json>{*written});
    // One-space indentation, the whole series as one array.
    EXPECT_EQ(read_file(h.path), dump_json(Json::array({*written}), 1));
    EXPECT_TRUE(
        read_file(h.path).starts_with("[\n {\n  \"at\": \"2025-03-14T09:30:00\",\n  \"score\": 75.3,"));
    EXPECT_EQ(index_history::default_path().filename(), "tarnwick_index_history.json");
}

TEST(IndexHistory, RecordsNothingWithoutAScoreOrANewShot) {
    History h;
    IndexResult insufficient = available(75.3);
    insufficient.status = "insufficient_coverage";
    insufficient.score.reset();
    // A result without a score records nothing and does not even create the file.
    EXPECT_FALSE(index_history::record(insufficient, 420, h.path, local_time(2025, 3, 14, 9)));
    EXPECT_FALSE(fs::exists(h.path));

    ASSERT_TRUE(index_history::record(available(75.3), 420, h.path, local_time(2025, 3, 14, 9)));
    const std::string before = read_file(h.path);
    // A restart, or a save that changed nothing, on a later day: still the same point.
    EXPECT_FALSE(index_history::record(available(76.0), 420, h.path, local_time(2025, 3, 15, 9)));
    EXPECT_EQ(read_file(h.path), before);
    // A deleted shot changes the count and records again.
    const auto after_delete = index_history::record(available(75.1), 419, h.path, local_time(2025, 3, 15, 9));
    ASSERT_TRUE(after_delete);
    // A new count on a new day adds a second point rather than replacing the first.
    EXPECT_EQ(index_history::load(h.path).size(), 2u);
}

TEST(IndexHistory, OneSnapshotPerDayTheLastOfIt) {
    History h;
    // Three saves on one calendar day leave one snapshot, holding the last save's score, time and
    // count.
    index_history::record(available(60.0), 100, h.path, local_time(2025, 3, 14, 9));
    index_history::record(available(61.0), 110, h.path, local_time(2025, 3, 14, 13));
    index_history::record(available(62.0), 120, h.path, local_time(2025, 3, 14, 23, 59));
    auto series = index_history::load(h.path);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0]["score"], 62.0);
    EXPECT_EQ(series[0]["at"], "2025-03-14T23:59:00");
    EXPECT_EQ(series[0]["shot_count"], 120);

    // One minute past midnight is a new day, so a second entry is appended and the first is kept.
    index_history::record(available(63.0), 130, h.path, local_time(2025, 3, 15, 0, 1));
    series = index_history::load(h.path);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0]["score"], 62.0);
    EXPECT_EQ(series[1]["at"], "2025-03-15T00:01:00");
}

TEST(IndexHistory, LoadKeepsOnlySnapshotsWithAScoreAndATime) {
    History h;
    // A missing file loads as an empty series.
    EXPECT_TRUE(index_history::load(h.path).empty());

    // Only the first and last entries are valid. Each of the others is not an object, lacks a
    // string "at", or has a score that is missing, non-numeric or NaN. The integer score 60 still
    // counts.
    write_file(h.path, R"([
        {"at": "2025-03-01T10:00:00", "score": 61.2, "shot_count": 10},
        5, "text", null, [1, 2],
        {"at": "2025-03-02T10:00:00"},
        {"at": "2025-03-03T10:00:00", "score": "61.0"},
        {"at": "2025-03-04T10:00:00", "score": null},
        {"at": "2025-03-05T10:00:00", "score": true},
        {"at": "2025-03-06T10:00:00", "score": NaN},
        {"at": 20250307, "score": 60.0},
        {"score": 60.0},
        {"at": "2025-03-08T10:00:00", "score": 60}
    ])");
    const auto series = index_history::load(h.path);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0]["at"], "2025-03-01T10:00:00");
    EXPECT_EQ(series[1]["at"], "2025-03-08T10:00:00");

    // A document that parses but is not a list reads as an empty series and stays where it is.
    write_file(h.path, R"({"score": 60.0, "at": "2025-03-01T10:00:00"})");
    EXPECT_TRUE(index_history::load(h.path).empty());
    EXPECT_TRUE(fs::exists(h.path));
    EXPECT_FALSE(fs::exists(h.dir / "tarnwick_index_history.json.corrupt"));
}

TEST(IndexHistory, Trend) {
    // This builds day strings only for single-digit days, which is enough for series of up to nine
    // points.
    const auto at = [](int day) { return "2025-03-0" + std::to_string(day) + "T10:00:00"; };
    const auto series = [&](const std::vector<Json>& scores) {
        std::vector<Json> out;
        for (size_t i = 0; i < scores.size(); ++i)
            out.push_back(Json{{"at", at(static_cast<int>(i) + 1)}, {"score", scores[i]}});
        return out;
    };
    // Each case gives the scores and the expected latest, previous, delta, best with the day it
    // was first reached, and the number of numeric points.
    struct Case {
        std::vector<Json> scores;
        double latest;
        std::optional<double> previous, delta;
        double best;
        int best_day;
        size_t points;
    };
    const Case cases[] = {
        {{61.2, 60.9}, 60.9, 61.2, -0.3, 61.2, 1, 2},
        {{58.0}, 58.0, std::nullopt, std::nullopt, 58.0, 1, 1},
        // The first of equal bests; a point without a numeric score is not a point.
        {{60.0, 64.5, "n/a", 64.5, 63.0}, 63.0, 64.5, -1.5, 64.5, 2, 4},
    };
    for (const Case& c : cases) {
        const auto trend = index_history::trend(series(c.scores));
        ASSERT_TRUE(trend) << Json(c.scores).dump();
        EXPECT_EQ(trend->latest, c.latest) << Json(c.scores).dump();
        EXPECT_EQ(trend->previous, c.previous) << Json(c.scores).dump();
        EXPECT_EQ(trend->delta, c.delta) << Json(c.scores).dump();
        EXPECT_EQ(trend->best, c.best) << Json(c.scores).dump();
        EXPECT_EQ(trend->best_at, at(c.best_day)) << Json(c.scores).dump();
        EXPECT_EQ(trend->points, c.points) << Json(c.scores).dump();
    }
    // An empty series and a series with no numeric score both give no trend.
    EXPECT_FALSE(index_history::trend({}));
    EXPECT_FALSE(index_history::trend(series({"61.2", nullptr})));

    // A missing previous and delta are written as JSON null.
    const Json json = index_history::to_json(*index_history::trend(series({58.0})));
    EXPECT_EQ(json, Json::parse(R"({"latest": 58.0, "previous": null, "delta": null, "best": 58.0,
                                    "best_at": "2025-03-01T10:00:00", "points": 1})"));
}

TEST(IndexHistory, AnUnparsableFileIsSetAsideAndANewSeriesStarts) {
    History h;
    // The text is cut off in the middle of a number, so it does not parse.
    const std::string broken = "[{\"at\": \"2025-03-01T10:00:00\", \"score\": 61.";
    write_file(h.path, broken);
    const std::string printed =
        testing::console_of([&] { EXPECT_TRUE(index_history::load(h.path).empty()); });
    // The broken text is moved byte for byte to the .corrupt name, the original path is freed, and
    // the console line names the new location.
    const fs::path aside = h.dir / "tarnwick_index_history.json.corrupt";
    EXPECT_EQ(read_file(aside), broken);
    EXPECT_FALSE(fs::exists(h.path));
    EXPECT_NE(printed.find(aside.string()), std::string::npos) << printed;

    // Recording afterwards starts a fresh series and leaves the set-aside copy alone.
    ASSERT_TRUE(index_history::record(available(70.0), 300, h.path, local_time(2025, 3, 14, 9)));
    EXPECT_EQ(index_history::load(h.path).size(), 1u);
    EXPECT_EQ(read_file(aside), broken);
}

TEST(IndexHistory, AnEarlierSetAsideCopyIsNeverReplaced) {
    History h;
    const fs::path first = h.dir / "tarnwick_index_history.json.corrupt";
    // The earlier copy holds arbitrary bytes, and it must stay exactly as written.
    const std::string earlier = "the copy set aside last month\n\x01\xff";
    write_file(first, earlier);
    write_file(h.path, "second corruption");
    EXPECT_TRUE(index_history::load(h.path).empty());
    EXPECT_EQ(read_file(first), earlier);
    // The new broken file takes the next free suffix, -2.
    EXPECT_EQ(read_file(h.dir / "tarnwick_index_history.json.corrupt-2"), "second corruption");

    // Found by the recorder this time: set aside beside both, then a new series is written.
    write_file(h.path, "{\"third\"");
    ASSERT_TRUE(index_history::record(available(70.0), 300, h.path, local_time(2025, 3, 14, 9)));
    EXPECT_EQ(read_file(first), earlier);
    EXPECT_EQ(read_file(h.dir / "tarnwick_index_history.json.corrupt-2"), "second corruption");
    // record sets the broken file aside itself, taking -3, before writing the new series.
    EXPECT_EQ(read_file(h.dir / "tarnwick_index_history.json.corrupt-3"), "{\"third\"");
    EXPECT_EQ(index_history::load(h.path).size(), 1u);
}

TEST(IndexHistory, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
    History h;
    // Something other than an earlier copy stands where the copy must go: the move fails.
    const fs::path obstacle = h.dir / "tarnwick_index_history.json.corrupt";
    fs::create_directory(obstacle);
    const std::string broken = "[{\"at\": \"2025-03-01T10:00:00\", \"score\": 61.2}, {\"at\": ";
    write_file(h.path, broken);

    // load still returns an empty series but leaves the unmovable file in place.
    EXPECT_TRUE(index_history::load(h.path).empty());
    EXPECT_EQ(read_file(h.path), broken);
    // record must throw rather than write over the file, and its message must name the path.
    try {
        index_history::record(available(70.0), 300, h.path, local_time(2025, 3, 14, 9));
        ADD_FAILURE() << "recorded over a file that does not parse";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("could not be set aside"), std::string::npos) << message;
        EXPECT_NE(message.find(h.path.string()), std::string::npos) << message;
    }
    EXPECT_EQ(read_file(h.path), broken);
    EXPECT_TRUE(fs::is_directory(obstacle));
    // Unlike an earlier copy, the directory is not stepped over to a -2 name; the move simply
    // fails and no other file appears.
    EXPECT_EQ(
        testing::list_names(h.dir.path()),
        (std::vector<std::string>{"tarnwick_index_history.json", "tarnwick_index_history.json.corrupt"}));

    // Once the way is clear the next save sets the file aside and starts the series again.
    fs::remove(obstacle);
    // With the directory gone, the broken file moves to the plain .corrupt name.
    ASSERT_TRUE(index_history::record(available(70.0), 300, h.path, local_time(2025, 3, 14, 9)));
    EXPECT_EQ(read_file(obstacle), broken);
}

TEST(IndexHistory, AFailedWriteLeavesTheSeriesAsItWas) {
    History h;
    ASSERT_TRUE(index_history::record(available(70.0), 300, h.path, local_time(2025, 3, 14, 9)));
    const std::string before = read_file(h.path);
    {
        // The folder is read-only only inside this block, so the write fails here and the file is
        // read again after the block ends.
        testing::ReadOnlyFolder read_only(h.dir.path());
        EXPECT_THROW(index_history::record(available(71.0), 310, h.path, local_time(2025, 3, 15, 9)),
                     std::runtime_error);
    }
    // The failed write leaves the earlier series byte for byte as it was.
    EXPECT_EQ(read_file(h.path), before);
}

} // namespace
} // namespace twk
