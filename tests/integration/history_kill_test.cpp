#include "core/user_data.h"
#include "shots/session_store.h"
#include "support/test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace twk {
namespace {

using testing::ManualHost;
using testing::TempDir;
namespace fs = std::filesystem;

// The child: load what is on disk and keep adding shots, saving after each one and telling
// the parent which shot numbers are safely saved. It never returns; the parent kills it.
[[noreturn]] void save_forever(const fs::path& path, int acknowledge_fd) {
    EquipmentState equipment;
    ManualHost host;
    testing::SessionParts parts(path, equipment, host);
    SessionStore& store = parts.store;
    parts.history.load_session_history();
    int next = 0;
    for (const Json& shot : store.session_shots())
        next = std::max(next, shot["shotId"].get<int>() + 1);
    while (true) {
        store.append_shot(testing::make_shot(next));
        if (next % 7 == 0 && next > 0) store.edit_shot(0)["excluded"] = (next % 2 == 0);
        if (parts.history.save_session_to_file()) {
            if (::write(acknowledge_fd, &next, sizeof next) != sizeof next) ::_exit(3);
        }
        ++next;
    }
}

TEST(HistoryUnderKill, EverySavedShotSurvivesAKillAtAnyMoment) {
    TempDir dir;
    const fs::path path = dir / HISTORY_NAME;
    std::mt19937 random(12345);
    int last_saved = -1;

    for (int round = 0; round < 40; ++round) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            save_forever(path, pipe_fds[1]);
        }
        ::close(pipe_fds[1]);

        // Let a few saves land, then kill at a random moment of a later one.
        const int wanted = 1 + static_cast<int>(random() % 4);
        int acknowledged = 0;
        while (acknowledged < wanted) {
            int saved = 0;
            ASSERT_EQ(::read(pipe_fds[0], &saved, sizeof saved), static_cast<ssize_t>(sizeof saved));
            last_saved = saved;
            ++acknowledged;
        }
        ::usleep(static_cast<useconds_t>(random() % 3000));
        ::kill(child, SIGKILL);
        int saved = 0;
        while (::read(pipe_fds[0], &saved, sizeof saved) == static_cast<ssize_t>(sizeof saved))
            last_saved = saved;
        ::close(pipe_fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << status;

        // Whatever moment the kill hit, the file parses and holds every acknowledged shot.
        const Json document = parse_json(testing::read_file(path));
        const Json& shots = document["sessions"][0]["shots"];
        ASSERT_GE(static_cast<int>(shots.size()), last_saved + 1) << "round " << round;
        for (size_t i = 0; i < shots.size(); ++i)
            ASSERT_EQ(shots[i]["shotId"], static_cast<int>(i));
        for (const auto& name : testing::list_names(dir.path())) {
            // A temporary file may be left by the kill itself; it must never replace the history.
            EXPECT_TRUE(name == HISTORY_NAME || name.ends_with(".tmp")) << name;
        }
    }
    EXPECT_GT(last_saved, 40);
}

} // namespace
} // namespace twk
