#pragma once

#include <optional>
#include <string>
#include <vector>

namespace twk {

struct CommandLine {
    bool splash = false;
    bool no_splash = false;
};

// The outcome of reading the arguments: options to run with, or a text to print and the exit
// status to end with (0 for help, 2 for a usage error).
struct CommandLineResult {
    std::optional<CommandLine> options;
    std::string out;
    std::string err;
    int exit_status = 0;
};

CommandLineResult parse_command_line(const std::vector<std::string>& arguments);

} // namespace twk
