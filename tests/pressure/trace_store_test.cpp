/*
 * Tests PressureTraceStore, which writes a shot's frame list as compact, gzip-compressed JSON into
 * a pressure_traces folder under the data directory, and reads it back. Saving wraps the frames in
 * a document with the shot id and the true frame count. It keeps at most 2000 frames, turns each
 * id into a file name inside the folder, and on failure logs a line starting with [!] and returns
 * nothing. Loading returns nothing for a missing file, an undecodable file or a document whose
 * frames are not a list; only undecodable files are logged. The gzip_bytes and gunzip_bytes
 * helpers let the tests build and inspect files directly.
 */
#include "helpers/gzip_codec.h"
#include "helpers/scratch.h"
#include "pressure/processing/trace_store.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::console_of;
using testing::gunzip_bytes;
using testing::gzip_bytes;
using testing::read_binary;
using testing::ScratchDir;

Json trace_frames(int count) {
    Json frames = Json::array();
    for (int i = 0; i < count; ++i) {
        frames.push_back(Json::object({{"timestamp", 1000.0 + i * 0.0125},
                                       {"total_kg", 80.12},
                                       {"pct_left", 45.5},
                                       {"phase", i % 2 == 0 ? "Backswing" : "Follow-through"},
                                       {"raw_cells", Json::array({20.0, 20.01, 19.99, 20.12})},
                                       {"rel_time_s", -5.0 + i * 0.0125}}));
    }
    return frames;
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The parent folder is created first, so a test can plant bytes where the store has not made
    // its folder yet.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class TraceStore : public ::testing::Test {
protected:
    ScratchDir data;
    PressureTraceStore store{data.path()};
};

TEST_F(TraceStore, SavesACompactGzipDocumentAndLoadsItBack) {
    const Json frames = trace_frames(3);
    EXPECT_FALSE(store.has("1712345678901234567"));
    const auto path = store.save("1712345678901234567", frames);
    ASSERT_TRUE(path);
    // The id becomes the file name, with .json.gz, inside the pressure_traces subfolder.
    EXPECT_EQ(*path, data.path() / "pressure_traces" / "1712345678901234567.json.gz");
    EXPECT_TRUE(store.has("1712345678901234567"));

    const std::string text = gunzip_bytes(read_binary(path->string()));
    // No space anywhere shows the JSON is written without indentation or spaces after separators.
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    // rfind from position 0 tests for a prefix: the keys come in the order shot_id, frame_count,
    // frames, and 1000.0 keeps its decimal point.
    EXPECT_EQ(
        text.rfind(
            "{\"shot_id\":\"1712345678901234567\",\"frame_count\":3,\"frames\":[{\"timestamp\":1000.0,", 0),
        0u)
        << text;
    EXPECT_NE(
        text.find(
            "\"phase\":\"Follow-through\",\"raw_cells\":[20.0,20.01,19.99,20.12],\"rel_time_s\":-4.9875}"),
        std::string::npos);

    const auto loaded = store.load("1712345678901234567");
    ASSERT_TRUE(loaded);
    // Loading returns just the frames list, equal to what was saved.
    EXPECT_EQ(*loaded, frames);
    // Only the final file is left, so a good save leaves no temporary file behind.
    EXPECT_EQ(folder_entries(store.directory()), std::vector<std::string>{"1712345678901234567.json.gz"});
}

TEST_F(TraceStore, KeepsTheFirstTwoThousandFramesAndTheTrueCount) {
    // Of 2500 frames, the first 2000 are stored while frame_count still says 2500. The last stored
    // timestamp is that of frame 1999.
    const auto path = store.save("long", trace_frames(2500));
    ASSERT_TRUE(path);
    const Json document = Json::parse(gunzip_bytes(read_binary(path->string())));
    EXPECT_EQ(document["frame_count"], 2500);
    ASSERT_EQ(document["frames"].size(), 2000u);
    EXPECT_EQ(document["frames"].back()["timestamp"], trace_frames(2000).back()["timestamp"]);
    EXPECT_EQ(store.load("long")->size(), 2000u);
}

TEST_F(TraceStore, NoFramesWriteNothing) {
    // An empty list and a non-list both return nothing and leave the folder uncreated.
    EXPECT_FALSE(store.save("empty", Json::array()));
    EXPECT_FALSE(store.save("not-a-list", Json::object()));
    EXPECT_FALSE(fs::exists(store.directory()));
}

TEST_F(TraceStore, EveryTraceIdStaysInsideTheTraceFolder) {
    struct Case {
        std::string id;
        std::string file;
    };
    // Slashes, colons and spaces become underscores, dots stay, an empty id becomes unknown, and
    // long ids are cut to 80 characters. So .. maps to the plain file name ...json.gz rather than
    // a parent folder.
    const std::vector<Case> cases{
        {"A/B:7", "A_B_7.json.gz"},
        {"../../escape", ".._.._escape.json.gz"},
        {"..", "...json.gz"},
        {"/etc/passwd", "_etc_passwd.json.gz"},
        {"shot with spaces", "shot_with_spaces.json.gz"},
        {"", "unknown.json.gz"},
        {std::string(200, 'x'), std::string(80, 'x') + ".json.gz"},
    };
    for (const Case& c : cases) {
        const fs::path path = store.path_for(c.id);
        EXPECT_EQ(path, store.directory() / c.file) << c.id;
        const auto saved = store.save(c.id, trace_frames(1));
        ASSERT_TRUE(saved) << c.id;
        // canonical resolves any remaining .. so the check compares the real folders.
        EXPECT_EQ(fs::canonical(*saved).parent_path(), fs::canonical(store.directory())) << c.id;
        EXPECT_TRUE(store.has(c.id)) << c.id;
        ASSERT_TRUE(store.load(c.id)) << c.id;
    }
    // None of the ids wrote anything beside the trace folder.
    EXPECT_EQ(folder_entries(data.path()), std::vector<std::string>{"pressure_traces"});
}

TEST_F(TraceStore, AFolderThatCannotBeWrittenLogsAndLeavesNoFile) {
    // A file where the trace folder should be.
    write_file(data.path() / "pressure_traces", "not a folder");
    std::optional<fs::path> saved;
    std::string output = console_of([&] { saved = store.save("shot-1", trace_frames(2)); });
    EXPECT_FALSE(saved);
    // The log line starts with the shot id and a colon, and the save returns nothing.
    EXPECT_EQ(output.rfind("[!] Could not save pressure trace for shot-1: ", 0), 0u) << output;

    // The final name taken by a folder: the rename fails and the temporary file goes.
    fs::remove(data.path() / "pressure_traces");
    fs::create_directories(store.path_for("shot-2"));
    output = console_of([&] { saved = store.save("shot-2", trace_frames(2)); });
    EXPECT_FALSE(saved);
    EXPECT_NE(output.find("[!] Could not save pressure trace for shot-2: "), std::string::npos) << output;
    // The folder holding the final name is all that is left.
    EXPECT_EQ(folder_entries(store.directory()), std::vector<std::string>{"shot-2.json.gz"});
    EXPECT_TRUE(fs::is_directory(store.path_for("shot-2")));
}

TEST_F(TraceStore, UnreadableFilesReadAsAbsent) {
    // A good 40-frame file supplies the bytes that are cut in half for the truncated case.
    const std::string good = read_binary(store.save("good", trace_frames(40))->string());
    struct Case {
        const char* name;
        std::string bytes;
        bool logged;
    };
    // Files that cannot be decompressed or parsed are logged. Well-formed gzip JSON of the wrong
    // shape reads as absent without a log line.
    const std::vector<Case> cases{
        {"plain-text", "{\"frames\":[]}", true},
        {"empty-file", "", true},
        {"gzip-not-json", gzip_bytes("frames: none"), true},
        {"truncated", good.substr(0, good.size() / 2), true},
        {"frames-not-a-list", gzip_bytes("{\"shot_id\":\"x\",\"frames\":{\"a\":1}}"), false},
        {"document-a-list", gzip_bytes("[1,2,3]"), false},
    };
    for (const Case& c : cases) {
        write_file(store.path_for(c.name), c.bytes);
        std::optional<Json> loaded;
        const std::string output = console_of([&] { loaded = store.load(c.name); });
        EXPECT_FALSE(loaded) << c.name;
        if (c.logged) {
            EXPECT_EQ(output.rfind(std::string("[!] Could not read pressure trace for ") + c.name + ": ", 0),
                      0u)
                << c.name << ": " << output;
        }
    }

    // A trace that was never saved reads as absent and prints nothing.
    const std::string output = console_of([&] { EXPECT_FALSE(store.load("never-saved")); });
    EXPECT_EQ(output, "");
}

// Two gzip members joined end to end must decompress to their joined text, and gzip_compress must
// round-trip through the helper's gunzip.
TEST(TraceGzip, ReadsEveryMemberOfAMultiMemberFile) {
    const std::string joined = gzip_bytes("{\"frames\":[1,") + gzip_bytes("2]}");
    EXPECT_EQ(gzip_decompress(joined), "{\"frames\":[1,2]}");
    EXPECT_EQ(gunzip_bytes(gzip_compress("round trip")), "round trip");
}

} // namespace
} // namespace twk
