/*
 * Mirrors standard output and standard error into a log file that rotates by size. install runs
 * once: it makes the folder, rotates, opens the file for appending, writes a session header and a
 * platform line, and swaps each stream's buffer for a TeeBuffer that forwards to the old buffer
 * and to one shared LogSink. It then hooks the fatal signals so a crash's stack lands in the same
 * file. Each TeeBuffer keeps its own line-start flag, while the sink's single mutex keeps writes
 * from the two streams whole.
 */
#include "core/console_log.h"

#include "core/text.h"
#include "core/user_data.h"

#include <csignal>
#include <execinfo.h>
#include <fcntl.h>
#include <iostream>
#include <sys/utsname.h>
#include <unistd.h>

namespace twk::session_log {

namespace fs = std::filesystem;

fs::path log_dir() {
    return (home_dir() / ".tarnwick" / "logs").lexically_normal();
}
fs::path log_path() {
    return log_dir() / "tarnwick.log";
}

void rotate(const fs::path& dir) {
    std::error_code error;
    const fs::path current = dir / "tarnwick.log";
    const auto size = fs::file_size(current, error);
    if (error || size < MAX_BYTES) return;
    // Shifts from the oldest down so that nothing is overwritten before it moves: with KEEP 3, .2
    // becomes .3, then .1 becomes .2, then the current file becomes .1, and whatever .3 held is
    // replaced.
    for (int generation = KEEP - 1; generation >= 1; --generation) {
        const fs::path from = dir / ("tarnwick.log." + std::to_string(generation));
        const fs::path to = dir / ("tarnwick.log." + std::to_string(generation + 1));
        if (fs::exists(from, error)) fs::rename(from, to, error);
    }
    fs::rename(current, dir / "tarnwick.log.1", error);
}

void LogSink::write_raw(std::string_view text) {
    std::lock_guard lock(mutex_);
    write_locked(text);
}

void LogSink::write_locked(std::string_view text) {
    // Errors are ignored: a log that cannot be written must never stop the program.
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        left -= static_cast<size_t>(n);
    }
}

void LogSink::write_stamped(std::string_view text, bool& at_line_start) {
    std::string stamped;
    stamped.reserve(text.size() + 16);
    // One stamp per call, taken before the lock, so every line in this piece of text carries the
    // same time.
    const std::string stamp = format_local_time("%H:%M:%S ");
    std::lock_guard lock(mutex_);
    size_t start = 0;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        if (at_line_start) stamped += stamp;
        stamped.append(text.substr(start, end - start));
        // Example: starting at a line start, "a\nb" becomes stamp + "a\n" + stamp + "b", and the
        // flag ends false so the next piece continues that line unstamped.
        at_line_start = newline != std::string_view::npos;
        start = end;
    }
    write_locked(stamped);
}

std::streamsize TeeBuffer::xsputn(const char* text, std::streamsize count) {
    if (count <= 0) return 0;
    if (previous_ != nullptr) previous_->sputn(text, count);
    sink_.write_stamped(std::string_view(text, static_cast<size_t>(count)), at_line_start_);
    return count;
}

TeeBuffer::int_type TeeBuffer::overflow(int_type c) {
    // EOF means there is nothing to write; not_eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

int TeeBuffer::sync() {
    // The log side writes straight to the descriptor with no buffer of its own, so only the
    // previous buffer needs flushing.
    if (previous_ != nullptr) previous_->pubsync();
    return 0;
}

namespace {

int fatal_log_fd = -1;
struct sigaction previous_actions[NSIG];

// Writes what a crash leaves behind into the log before the previous handler runs.
void report_fatal_signal(int signal_number) {
    // Writes directly to the descriptor without the sink's lock, then restores the handler that
    // was in place before and raises the signal again so the earlier handling still runs.
    if (fatal_log_fd >= 0) {
        static const char header[] = "\nFatal signal, stack of the failing thread:\n";
        [[maybe_unused]] auto ignored = ::write(fatal_log_fd, header, sizeof header - 1);
        void* frames[64];
        const int depth = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, depth, fatal_log_fd);
    }
    ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    ::raise(signal_number);
}

void capture_fatal_reports(int fd) {
    fatal_log_fd = fd;
    // SA_RESETHAND puts the default action back on entry, so a second fault inside the handler
    // does not re-enter it.
    for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction action {};
        action.sa_handler = report_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal_number, &action, &previous_actions[signal_number]);
    }
}

std::string platform_line() {
    utsname name{};
    std::string platform = "unknown";
    if (::uname(&name) == 0) platform = std::string(name.sysname) + "-" + name.release + "-" + name.machine;
#if defined(__clang__)
    const std::string compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = "GCC " __VERSION__;
#else
    const std::string compiler = "unknown compiler";
#endif
    return std::string("Tarnwick ") + APP_VERSION + " (C++ " + std::to_string(__cplusplus) + ", " + compiler +
           ") on " + platform + "\n";
}

} // namespace

std::optional<std::string> install() {
    static std::once_flag once;
    static std::optional<std::string> installed;
    std::call_once(once, [] {
        const fs::path dir = log_dir();
        std::error_code error;
        fs::create_directories(dir, error);
        if (error && !fs::is_directory(dir)) return;
        rotate(dir);
        const fs::path path = dir / "tarnwick.log";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // Any early return leaves installed empty, and call_once makes every later call return
        // that same empty answer.
        if (fd < 0) return;

        // The mirror lives as long as the process: the streams may be written until the end.
        static LogSink sink(fd);
        sink.write_raw("\n===== Tarnwick session started " + format_local_time("%Y-%m-%d %H:%M:%S") +
                       " =====\n");
        sink.write_raw(platform_line());
        static TeeBuffer out_tee(std::cout.rdbuf(), sink);
        static TeeBuffer err_tee(std::cerr.rdbuf(), sink);
        // The buffers are swapped only after the header is written, so the header bypasses the
        // line stamps and is not echoed to the console.
        std::cout.rdbuf(&out_tee);
        std::cerr.rdbuf(&err_tee);
        capture_fatal_reports(fd);
        installed = path.string();
    });
    return installed;
}

} // namespace twk::session_log
