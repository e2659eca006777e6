/*
 * Tests the atomic file writers and copy_without_overwrite in a temporary folder, checking both
 * the bytes written and the folder listing, so a leftover temporary name beside the target fails
 * the test. Failures are forced with a file size limit, a file standing where a folder must go,
 * and a read-only folder. Each must throw OsError and leave the earlier contents as they were.
 */
#include "core/atomic_file.h"
#include "support/test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace twk {
namespace {

using testing::FileSizeLimit;

using testing::list_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

TEST(AtomicWrite, WritesTheDocumentAndCreatesFolders) {
    TempDir dir;
    const fs::path path = dir / "a/b/history.json";
    atomic_write_json(path, Json{{"sessions", Json::array()}, {"x", 1.5}});
    // The document is written with two-space indentation and no trailing newline.
    EXPECT_EQ(read_file(path), "{\n  \"sessions\": [],\n  \"x\": 1.5\n}");
    EXPECT_EQ(list_names(dir / "a/b"), std::vector<std::string>{"history.json"});
}

TEST(AtomicWrite, AFailedWriteLeavesThePreviousFileAndNoTemporaryFile) {
    TempDir dir;
    const fs::path path = dir / "history.json";
    write_file(path, "previous");
    {
        // A 4096-byte size limit makes the 100000-byte write fail with EFBIG; the limit holds only
        // inside this block, so the checks after it can read the file.
        FileSizeLimit limit(4096);
        try {
            atomic_write_text(path, std::string(100000, 'x'));
            FAIL() << "the write should not fit";
        } catch (const OsError& error) {
            EXPECT_EQ(error.error_number(), EFBIG);
            // The message carries an errno-style tag as well as the number.
            EXPECT_NE(std::string(error.what()).find("[Errno "), std::string::npos);
        }
    }
    EXPECT_EQ(read_file(path), "previous");
    // Only the original name remains, so the failed write left no temporary file behind.
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"history.json"});
}

TEST(AtomicWrite, AFolderThatCannotBeCreatedIsAnError) {
    TempDir dir;
    write_file(dir / "blocker", "a file where a folder should be");
    // blocker is a regular file, so the folder blocker cannot be created and the write throws.
    EXPECT_THROW(atomic_write_text(dir / "blocker/history.json", "x"), OsError);
}

TEST(AtomicWrite, AReadOnlyFolderIsAnError) {
    TempDir dir;
    write_file(dir / "ro/history.json", "previous");
    {
        testing::ReadOnlyFolder read_only(dir / "ro");
        EXPECT_THROW(atomic_write_text(dir / "ro/history.json", "new"), OsError);
    }
    EXPECT_EQ(read_file(dir / "ro/history.json"), "previous");
    EXPECT_EQ(list_names(dir / "ro"), std::vector<std::string>{"history.json"});
}

TEST(CopyWithoutOverwrite, NeverReplacesAndLeavesNoTemporaryName) {
    TempDir dir;
    write_file(dir / "source", "new bytes");
    write_file(dir / "out/target", "kept");
    // The target already exists, so the copy keeps its bytes and does not throw.
    copy_without_overwrite(dir / "source", dir / "out/target");
    EXPECT_EQ(read_file(dir / "out/target"), "kept");
    copy_without_overwrite(dir / "source", dir / "out/fresh");
    EXPECT_EQ(read_file(dir / "out/fresh"), "new bytes");
    // The listing holds only the two targets, so no temporary name was left behind, and the source
    // is untouched.
    EXPECT_EQ(list_names(dir / "out"), (std::vector<std::string>{"fresh", "target"}));
    EXPECT_EQ(read_file(dir / "source"), "new bytes");
}

TEST(CopyWithoutOverwrite, AMissingSourceIsAnError) {
    TempDir dir;
    EXPECT_THROW(copy_without_overwrite(dir / "absent", dir / "target"), OsError);
    EXPECT_FALSE(fs::exists(dir / "target"));
}

} // namespace
} // namespace twk
