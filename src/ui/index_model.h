#pragma once

#include "analytics/combine.h"
#include "analytics/index.h"
#include "core/json.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the Index page says, worked out before anything is drawn: the score and its coverage,
// the progress series, the combine results and the per-club rows.
namespace twk::ui::index_model {

struct Progress {
    enum class Tone { first, up, down };
    std::string change; // "First snapshot" or "+1.2 vs last snapshot"
    Tone tone = Tone::first;
    std::string best;           // "Best 72.4  ·  2026-12-01  ·  5 snapshots"
    std::vector<double> scores; // the sparkline, oldest first (only with two or more)
    double lo = 0.0, hi = 0.0;  // its vertical range, at least 1.0 apart
    std::string first_date, last_date;
    size_t best_index = 0; // the first highest score
};

struct CombineLine {
    enum class Kind { latest, best, none, run };
    Kind kind;
    std::string text;
};

struct AreaBox {
    std::string name;
    std::optional<std::string> score;
};

struct ClubRow {
    std::string label; // "★ 7 Iron" or "  7 Iron"
    std::string value; // "71.4  ESTABLISHED"
    std::optional<std::string> sentence;
};

struct Model {
    std::string subtitle;
    bool available = false;
    std::string score; // "72.4" or "--"
    std::string tier;  // "INDEX" or "FULL-SPREAD"
    std::vector<std::string> coverage;
    std::string reason;               // without a score
    std::optional<Progress> progress; // none: no history yet
    std::vector<CombineLine> combine;
    std::array<AreaBox, 4> areas;
    std::vector<ClubRow> clubs; // clubs with a composite
    bool no_club_data = true;   // the Index knows no club at all
};

inline constexpr const char* NO_HISTORY = "No history yet \u2014 recorded after each session";
inline constexpr const char* NO_COMBINE = "No combine yet \u2014 start one from the 3D Range";
inline constexpr const char* NO_CLUBS = "Hit shots to build club data";

// What the page works from. A null index means it could not be worked out.
struct Inputs {
    const IndexResult* index = nullptr;
    const std::vector<Json>* history = nullptr; // Index snapshots, oldest first
    std::optional<combine::Summary> combine_summary;
    std::optional<combine::RunResult> live_run;   // the active run's score so far
    std::map<std::string, std::string> sentences; // club to its pressure sentence
};

Model build_model(const Inputs& inputs);

// "4 Hybrid" reads "4H" and "5 Wood" "5W"; other names stay as they are.
std::string short_club_name(const std::string& club);

} // namespace twk::ui::index_model
