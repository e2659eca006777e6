/*
 * Implements the shared test helpers: a temporary folder removed on destruction, file helpers,
 * dialogs answered from a script, a host whose timers fire only when advanced, and guards that cap
 * file size or make a folder read-only. ScriptedPrompts answers from queues the test fills and
 * records every request. ManualHost keeps timers keyed by due time and scheduling order and runs
 * them from advance. make_shot builds a seeded, self-consistent shot record that the other
 * fixtures adjust.
 */
#include "support/test_support.h"

#include "core/atomic_file.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace twk::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    path_ = fs::temp_directory_path() / ("twk-test-" + random_token(10));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code error;
    // Owner rights are added first, so a folder a test made read-only can still be emptied; the
    // error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

void write_file(const fs::path& path, const std::string& bytes) {
    // Parent folders are created as needed, and an existing file is truncated.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_file(const fs::path& path) {
    return read_text_file(path.string());
}

std::vector<std::string> list_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload a missing folder gives an empty list instead of throwing; the
    // sort makes the order stable for comparisons.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> ScriptedPrompts::ask_string(const std::string& title, const std::string& prompt,
                                                       const std::string& initial) {
    // The request is recorded before fail_dialogs is checked, so failed dialogs still appear in
    // asked.
    asked.push_back(title + "|" + prompt + "|" + initial);
    if (fail_dialogs) throw std::runtime_error("no display");
    // An exhausted script answers like a cancelled dialog: nullopt here, and false for yes/no.
    if (string_answers.empty()) return std::nullopt;
    auto answer = string_answers.front();
    string_answers.pop_front();
    return answer;
}

bool ScriptedPrompts::ask_yes_no(const std::string& title, const std::string& text) {
    asked.push_back(title + "|" + text);
    if (fail_dialogs) throw std::runtime_error("no display");
    if (yes_no_answers.empty()) return false;
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
}

void ScriptedPrompts::show_error(const std::string& title, const std::string& text) {
    errors.push_back(title + "|" + text);
}

void ScriptedPrompts::show_info(const std::string& title, const std::string& text) {
    infos.push_back(title + "|" + text);
}

std::optional<std::filesystem::path> ScriptedPrompts::ask_save_file(const SaveFileRequest& request) {
    save_requests.push_back(request);
    if (fail_dialogs) throw std::runtime_error("no display");
    if (save_answers.empty()) return std::nullopt;
    auto answer = save_answers.front();
    save_answers.pop_front();
    return answer;
}

void ScriptedPrompts::edit_text(const std::string& title, const std::string& initial,
                                std::function<void(const std::string&)> on_save) {
    asked.push_back(title + "|" + initial);
    if (fail_dialogs) throw std::runtime_error("no display");
    // The callback is kept, not called; a test runs pending_text_save itself to act as the user
    // saving.
    pending_text_save = std::move(on_save);
}

void ManualHost::call_later(int delay_ms, std::function<void()> fn) {
    // The key pairs the due time with a rising sequence number, so calls due at the same moment
    // run in the order they were scheduled.
    timers_.emplace(std::make_pair(now_ + delay_ms, sequence_++), std::move(fn));
}

void ManualHost::advance(int ms) {
    const long long until = now_ + ms;
    // Each timer is extracted before it runs, and now_ is set to its due time first, so a callback
    // may schedule more calls. From now 0, with a call at 10 that schedules call_later(5),
    // advance(20) runs both, at 10 and 15, and ends at 20.
    while (!timers_.empty() && timers_.begin()->first.first <= until) {
        auto node = timers_.extract(timers_.begin());
        now_ = node.key().first;
        node.mapped()();
    }
    now_ = until;
}

std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // The value -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::pair<int, std::string> run_command(const std::string& command) {
    std::string out;
    // 2>&1 makes the shell fold standard error into the captured output.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, out};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A result of -1 means the command did not exit normally, as when a signal ends it, or that
    // the pipe could not be opened.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<Json> stored_shots(const fs::path& history) {
    std::vector<Json> shots;
    try {
        const Json document = parse_json(read_file(history));
        for (const Json& session : document.at("sessions")) {
            for (const Json& shot : session.at("shots"))
                shots.push_back(shot);
        }
    } catch (const std::exception&) {
        shots.clear();
    }
    return shots;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    // Only the soft limit is lowered; the saved limits are restored on destruction.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
}

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    namespace fs = std::filesystem;
    saved_ = fs::status(folder_).permissions();
    // Read and search rights only, for everyone, so nothing can be created, renamed or removed in
    // the folder.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root ignores these rights, so only a root process goes on to switch identity.
    if (::geteuid() != 0) return;
    // The unprivileged user must reach the folder and read what is in it.
    for (fs::path p = folder_.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    for (const auto& entry : fs::directory_iterator(folder_))
        fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    constexpr uid_t NOBODY = 65534;
    // Only the effective user changes, so seteuid(0) can take root back in the destructor.
    if (::seteuid(NOBODY) != 0) throw std::runtime_error("cannot take an unprivileged identity");
    dropped_root_ = true;
}

ReadOnlyFolder::~ReadOnlyFolder() {
    // Root is taken back before the rights are restored, since the unprivileged identity may not
    // change a folder it does not own; a process that cannot regain root aborts.
    if (dropped_root_ && ::seteuid(0) != 0) std::abort();
    std::filesystem::permissions(folder_, saved_);
}

Json make_shot(int seed, const std::string& club) {
    // The record depends only on seed and club, so the same arguments rebuild the same shot.
    std::mt19937 random(static_cast<unsigned>(seed) * 2654435761u + 17u);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double ball_mps = 53.0 + 2.0 * noise(random);
    const double launch = 16.5 + 1.5 * noise(random);
    const double spin = 6900 + 400 * noise(random);
    const double carry_m = 146.0 + 6.0 * noise(random);
    const double offline_m = 4.0 * noise(random);
    const double path = 1.5 * noise(random);
    const double face = 1.2 * noise(random);

    Json shot = Json::object();
    shot["type"] = "shot";
    shot["shotId"] = seed;
    shot["timestamp_ns"] =
        static_cast<std::int64_t>(1765800000000000000LL + static_cast<std::int64_t>(seed) * 7919000000LL);
    shot["ball_speed_meters_per_second"] = ball_mps;
    shot["vertical_launch_angle_degrees"] = launch;
    shot["horizontal_launch_angle_degrees"] = 1.1 * noise(random);
    shot["total_spin_rpm"] = spin;
    shot["spin_axis_degrees"] = 3.0 * noise(random);
    shot["device_firmware"] = "2.4.1";
    Json ogc = Json::object();
    ogc["carry_distance_meters"] = carry_m;
    ogc["total_distance_meters"] = carry_m * 1.06;
    ogc["offline_distance_meters"] = offline_m;
    // Derived values stay consistent: club speed is ball speed over the 1.33 smash factor, and
    // total distance is 6% past carry.
    ogc["club_speed_meters_per_second"] = ball_mps / 1.33;
    ogc["smash_factor"] = 1.33;
    ogc["total_spin_rpm"] = spin;
    ogc["backspin_rpm"] = spin * 0.99;
    ogc["sidespin_rpm"] = 300 * noise(random);
    ogc["spin_axis_degrees"] = 3.0 * noise(random);
    ogc["descent_angle_degrees"] = 48.0 + noise(random);
    ogc["hang_time_seconds"] = 5.9 + 0.2 * noise(random);
    ogc["apex_height_meters"] = 27.0 + noise(random);
    ogc["distance_efficiency_percent"] = 92.0 + noise(random);
    // Handed values mirror each other: each left-handed angle is the right-handed one negated.
    ogc["club_path_degrees"] = {{"right_handed", path}, {"left_handed", -path}};
    ogc["club_face_to_path_degrees"] = {{"right_handed", face - path}, {"left_handed", path - face}};
    ogc["club_face_to_target_degrees"] = {{"right_handed", face}, {"left_handed", -face}};
    ogc["dynamic_loft_degrees"] = 22.0 + noise(random);
    ogc["angle_of_attack_degrees"] = -4.0 + noise(random);
    ogc["face_closure_rate_dps"] = 1800 + 200 * noise(random);
    ogc["shot_name"] = {{"right_handed", "Draw"}, {"left_handed", "Fade"}};
    ogc["shot_rank"] = {{"right_handed", "B"}, {"left_handed", "B"}};
    ogc["shot_color_rgb"] = {{"right_handed", "#3FA7D6"}, {"left_handed", "#3FA7D6"}};
    ogc["face_impact"] = {{"horizontal_mm", 3.0 * noise(random)}, {"vertical_mm", 2.0 * noise(random)}};
    Json us = Json::object();
    // These distances and speeds are converted from the same draws as the SI values, so both unit
    // systems describe one shot.
    us["carry_distance_yards"] = carry_m * 1.09361;
    us["total_distance_yards"] = carry_m * 1.06 * 1.09361;
    us["offline_distance_yards"] = offline_m * 1.09361;
    us["ball_speed_mph"] = ball_mps * 2.236936;
    us["club_speed_mph"] = ball_mps / 1.33 * 2.236936;
    us["peak_height_yards"] = 29.5;
    us["apex_height_feet"] = 88.6;
    us["optimal_maximum_distance_yards"] = {{"right_handed", 172.0}, {"left_handed", 171.0}};
    ogc["us_customary_units"] = us;
    shot["open_golf_coach"] = ogc;
    shot["club"] = club;
    return shot;
}

} // namespace twk::testing
