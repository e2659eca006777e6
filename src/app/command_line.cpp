/*
 * Turns the program's arguments into run options, or into text to print and an exit status. Help
 * returns at once with status 0. The two splash flags exclude each other, and every unrecognised
 * argument is reported together as a usage error with status 2.
 */
#include "app/command_line.h"

namespace twk {

namespace {

constexpr const char* USAGE = "usage: tarnwick_app [-h] [--splash | --no-splash]\n";

std::string help_text() {
    return std::string(USAGE) +
           "\n"
           "Tarnwick Dozizazerid Azuvud\n"
           "\n"
           "options:\n"
           "  -h, --help   show this help message and exit\n"
           "  --splash     always show the shot-source setup splash, even after onboarding (for\n"
           "               testing; does not erase your saved settings)\n"
           "  --no-splash  never show the splash, even on a first run\n";
}

CommandLineResult usage_error(const std::string& message) {
    CommandLineResult result;
    result.err = std::string(USAGE) + "tarnwick_app: error: " + message + "\n";
    result.exit_status = 2;
    return result;
}

} // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine options;
    std::vector<std::string> unknown;
    for (const std::string& argument : arguments) {
        // Help returns immediately, so anything after it, even an unknown argument, goes
        // unchecked, and no options are returned.
        if (argument == "-h" || argument == "--help") {
            CommandLineResult result;
            result.out = help_text();
            return result;
        }
        if (argument == "--splash") {
            // The conflict is caught in either order; repeating the same flag is accepted.
            if (options.no_splash)
                return usage_error("argument --splash: not allowed with argument --no-splash");
            options.splash = true;
        } else if (argument == "--no-splash") {
            if (options.splash)
                return usage_error("argument --no-splash: not allowed with argument --splash");
            options.no_splash = true;
        } else {
            unknown.push_back(argument);
        }
    }
    // Unknowns are joined by spaces after the loop, e.g. "a b" gives "unrecognized arguments: a
    // b".
    if (!unknown.empty()) {
        std::string listed;
        for (const auto& argument : unknown)
            listed += (listed.empty() ? "" : " ") + argument;
        return usage_error("unrecognized arguments: " + listed);
    }
    CommandLineResult result;
    result.options = options;
    return result;
}

} // namespace twk
