#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace twk {

struct ToolResult {
    enum class Outcome { exited, killed_by_signal, timed_out, not_started };
    Outcome outcome = Outcome::not_started;
    int exit_code = -1;   // for exited
    int error_number = 0; // for not_started
};

// Runs a system tool found on PATH with exactly these arguments, never through a shell, its
// output discarded. A tool still running after the time-out is killed with everything it
// started. Never throws.
ToolResult run_tool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

} // namespace twk
