/*
 * Runs parse_command_line over a table of argument lists and checks, for each, the exit status,
 * whether options came back for the app to run, and the two splash flags. For usage errors it also
 * checks that err starts with the usage line and contains the program's error message. It then
 * checks that the help text on out carries the program's title and the description of --no-splash.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(CommandLine, OptionsHelpAndUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool runs;
        bool splash;
        bool no_splash;
        std::string error;
    };
    // Status 0 with runs false means help was printed and the app should stop. Status 2 is a usage
    // error. A repeated --splash is accepted, and in the conflicting pairs the error names
    // whichever flag came second.
    const std::vector<Case> cases = {
        {{}, 0, true, false, false, ""},
        {{"--splash"}, 0, true, true, false, ""},
        {{"--no-splash"}, 0, true, false, true, ""},
        {{"--splash", "--splash"}, 0, true, true, false, ""},
        {{"--splash", "--no-splash"},
         2,
         false,
         false,
         false,
         "argument --no-splash: not allowed with argument --splash"},
        {{"--no-splash", "--splash"},
         2,
         false,
         false,
         false,
         "argument --splash: not allowed with argument --no-splash"},
        {{"--fullscreen"}, 2, false, false, false, "unrecognized arguments: --fullscreen"},
        {{"-h"}, 0, false, false, false, ""},
        {{"--splash", "--help"}, 0, false, false, false, ""},
    };
    for (const Case& c : cases) {
        const CommandLineResult result = parse_command_line(c.arguments);
        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_EQ(result.options.has_value(), c.runs);
        // Flags are checked only when options exist, because dereferencing an empty optional would
        // be undefined.
        if (result.options) {
            EXPECT_EQ(result.options->splash, c.splash);
            EXPECT_EQ(result.options->no_splash, c.no_splash);
        }
        // Only usage errors write to err, so the usage and error text are checked just for status
        // 2.
        if (c.status == 2) {
            EXPECT_TRUE(result.err.starts_with("usage: tarnwick_app [-h] [--splash | --no-splash]\n"));
            EXPECT_NE(result.err.find("tarnwick_app: error: " + c.error + "\n"), std::string::npos)
                << result.err;
        }
    }
    const std::string help = parse_command_line({"--help"}).out;
    EXPECT_NE(help.find("Tarnwick Dozizazerid Azuvud"), std::string::npos);
    EXPECT_NE(help.find("never show the splash, even on a first run"), std::string::npos);
}

} // namespace
} // namespace twk
