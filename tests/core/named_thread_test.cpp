/*
 * Tests start_named_thread: the started thread runs under the requested name, cut to fifteen
 * characters, and an exception escaping its body is printed to standard output as a one-line
 * report instead of ending the process.
 */
#include "core/named_thread.h"

#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <pthread.h>
#include <unistd.h>

namespace twk {
namespace {

TEST(NamedThread, RunsUnderItsNameCutToWhatTheSystemKeeps) {
    for (const auto& [asked, shown] : std::vector<std::pair<std::string, std::string>>{
             {"nova-link", "nova-link"}, {"a-name-longer-than-fifteen", "a-name-longer-t"}}) {
        std::promise<std::string> seen;
        start_named_thread(asked, [&seen] {
            // Sixteen bytes hold the fifteen characters the system keeps plus the terminating
            // zero.
            char name[16] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            seen.set_value(name);
        });
        EXPECT_EQ(seen.get_future().get(), shown);
    }
}

TEST(NamedThread, AnEscapingErrorIsReportedAndTheProcessGoesOn) {
    // Standard output goes into a pipe for the moment: reading it waits for the report.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::cout.flush();
    // The real standard output is kept in saved, so it can be put back after the report is read.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    start_named_thread("worker", [] { throw std::runtime_error("socket closed"); });
    std::string line;
    char c = 0;
    // The read blocks until the thread writes, so no sleep is needed; the loop stops at the first
    // newline.
    while (::read(ends[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::dup2(saved, STDOUT_FILENO);
    for (const int fd : {saved, ends[0], ends[1]})
        ::close(fd);
    EXPECT_EQ(line, "[!] The worker thread stopped: socket closed");
}

} // namespace
} // namespace twk
