/*
 * Tests the console log: TeeBuffer passes everything printed to a console stream unchanged and
 * also to a LogSink on a log file, where each completed line gets one time stamp, however the
 * writes split it. The fixture's members are built in declaration order, so the descriptor is
 * opened before the sink that uses it, and it is closed only in the destructor. The rotation tests
 * fill tarnwick.log to MAX_BYTES or just under and check how rotate shifts the numbered
 * generations.
 */
#include "core/console_log.h"
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace twk {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

struct TeeFixture {
    TempDir dir;
    fs::path log = dir / "tarnwick.log";
    // Opened for appending and created if absent; both tees share this descriptor, so lines from
    // out and err land in one file in the order they were written.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    session_log::LogSink sink{fd};
    std::ostringstream console_out;
    std::ostringstream console_err;
    session_log::TeeBuffer out_tee{console_out.rdbuf(), sink};
    session_log::TeeBuffer err_tee{console_err.rdbuf(), sink};
    std::ostream out{&out_tee};
    std::ostream err{&err_tee};
    ~TeeFixture() { ::close(fd); }
};

// A log line starts with an HH:MM:SS stamp and a space, nine characters in all, which is why the
// text is compared from index 9.
const std::regex STAMP("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ConsoleLog, EachLineIsStampedOnceHoweverItWasWritten) {
    TeeFixture tee;
    // A line written in two flushed pieces must still get one stamp, at its start.
    tee.out << "[*] Connecting to " << std::flush;
    tee.out << "127.0.0.1\n" << std::flush;
    tee.out << "first\nsecond\n" << std::flush;
    tee.err << "[!] problem\n" << std::flush;
    // An empty flush must add no line to the file.
    tee.out << "" << std::flush;

    // The console sees exactly what was printed.
    EXPECT_EQ(tee.console_out.str(), "[*] Connecting to 127.0.0.1\nfirst\nsecond\n");
    EXPECT_EQ(tee.console_err.str(), "[!] problem\n");

    const auto lines = lines_of(read_file(tee.log));
    // Four lines: the line split over two writes, the two lines of one write, and the error line.
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> texts = {"[*] Connecting to 127.0.0.1", "first", "second", "[!] problem"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_search(lines[i], STAMP)) << lines[i];
        EXPECT_EQ(lines[i].substr(9), texts[i]);
    }
}

TEST(ConsoleLog, RotationKeepsThreeGenerationsAndStartsAtTheLimit) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    // A file of exactly MAX_BYTES rotates and one byte less does not, so the limit is inclusive.
    for (const Case& c : {Case{session_log::MAX_BYTES, true}, Case{session_log::MAX_BYTES - 1, false}}) {
        TempDir dir;
        write_file(dir / "tarnwick.log", std::string(c.size, 'x'));
        write_file(dir / "tarnwick.log.1", "one");
        write_file(dir / "tarnwick.log.2", "two");
        write_file(dir / "tarnwick.log.3", "three");
        session_log::rotate(dir.path());
        if (c.rotated) {
            EXPECT_FALSE(fs::exists(dir / "tarnwick.log"));
            // .2 moves to .3, .1 to .2 and the current file to .1; the old .3 is dropped and no .4
            // appears.
            EXPECT_EQ(fs::file_size(dir / "tarnwick.log.1"), c.size);
            EXPECT_EQ(read_file(dir / "tarnwick.log.2"), "one");
            EXPECT_EQ(read_file(dir / "tarnwick.log.3"), "two");
            EXPECT_FALSE(fs::exists(dir / "tarnwick.log.4"));
        } else {
            EXPECT_EQ(fs::file_size(dir / "tarnwick.log"), c.size);
            EXPECT_EQ(read_file(dir / "tarnwick.log.3"), "three");
        }
    }
}

TEST(ConsoleLog, RotationWithGapsMovesOnlyWhatExists) {
    TempDir dir;
    // Besides the current file only .2 exists, so it moves to .3 and the current file becomes .1,
    // which leaves no .2.
    write_file(dir / "tarnwick.log", std::string(session_log::MAX_BYTES + 10, 'x'));
    write_file(dir / "tarnwick.log.2", "two");
    session_log::rotate(dir.path());
    EXPECT_TRUE(fs::exists(dir / "tarnwick.log.1"));
    EXPECT_FALSE(fs::exists(dir / "tarnwick.log.2"));
    EXPECT_EQ(read_file(dir / "tarnwick.log.3"), "two");
}

} // namespace
} // namespace twk
