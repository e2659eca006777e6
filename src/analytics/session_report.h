#pragma once

#include "core/json.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// A session report lays a session's shots out as flat rows, for a spreadsheet (CSV) and for the
// shareable PDF. It reads the stored native values (no aim correction) and never changes them.
// A value a shot does not have is a blank cell, never 0. Suspect, excluded and demonstration
// shots are flagged in their row and, like partial swings and misreads, kept out of the
// per-club averages, which say how many shots they left out.

inline constexpr double MPS_TO_MPH = 2.23694;

// The columns in the order the file has them; the names are in COLUMNS.
enum class Column : size_t {
    shot,
    time,
    club,
    shot_name,
    ball_speed_mph,
    club_speed_mph,
    smash,
    launch_deg,
    hla_deg,
    spin_rpm,
    spin_axis_deg,
    carry_yds,
    total_yds,
    offline_yds,
    apex_ft,
    club_path_deg,
    face_to_path_deg,
    face_to_target_deg,
    ball,
    marked_contact_h_mm,
    marked_contact_v_mm,
    flag,
    timestamp_ns,
};
inline constexpr size_t COLUMN_COUNT = 23;

// How a cell is written: text as it is; a whole number without a decimal point ("6800"); a
// number rounded half to even to its decimals that always keeps its point ("150.0", "95.0").
enum class CellFormat { text, whole, decimal };

struct ColumnSpec {
    Column column;
    std::string_view name;
    CellFormat format;
    int decimals;
};

// The header names in file order with the way each column is written. timestamp_ns is a whole
// number copied digit for digit from the record (it may exceed what a double holds exactly).
inline constexpr std::array<ColumnSpec, COLUMN_COUNT> COLUMNS = {{
    {Column::shot, "shot", CellFormat::whole, 0},
    {Column::time, "time", CellFormat::text, 0},
    {Column::club, "club", CellFormat::text, 0},
    {Column::shot_name, "shot_name", CellFormat::text, 0},
    {Column::ball_speed_mph, "ball_speed_mph", CellFormat::decimal, 1},
    {Column::club_speed_mph, "club_speed_mph", CellFormat::decimal, 1},
    {Column::smash, "smash", CellFormat::decimal, 3},
    {Column::launch_deg, "launch_deg", CellFormat::decimal, 1},
    {Column::hla_deg, "hla_deg", CellFormat::decimal, 1},
    {Column::spin_rpm, "spin_rpm", CellFormat::whole, 0},
    {Column::spin_axis_deg, "spin_axis_deg", CellFormat::decimal, 1},
    {Column::carry_yds, "carry_yds", CellFormat::decimal, 1},
    {Column::total_yds, "total_yds", CellFormat::decimal, 1},
    {Column::offline_yds, "offline_yds", CellFormat::decimal, 1},
    {Column::apex_ft, "apex_ft", CellFormat::decimal, 0},
    {Column::club_path_deg, "club_path_deg", CellFormat::decimal, 1},
    {Column::face_to_path_deg, "face_to_path_deg", CellFormat::decimal, 1},
    {Column::face_to_target_deg, "face_to_target_deg", CellFormat::decimal, 1},
    {Column::ball, "ball", CellFormat::text, 0},
    {Column::marked_contact_h_mm, "marked_contact_h_mm", CellFormat::decimal, 1},
    {Column::marked_contact_v_mm, "marked_contact_v_mm", CellFormat::decimal, 1},
    {Column::flag, "flag", CellFormat::text, 0},
    {Column::timestamp_ns, "timestamp_ns", CellFormat::whole, 0},
}};

// The description of one column.
constexpr const ColumnSpec& column_spec(Column column) {
    return COLUMNS[static_cast<size_t>(column)];
}

// Why a row is flagged; when several apply, the first in this order wins.
enum class RowFlag { none, suspect, excluded, demo };

struct ReportRow {
    // The texts the file holds, blank where the shot has no value.
    std::array<std::string, COLUMN_COUNT> cells;
    // The rounded value behind each number cell (the shot number included); nothing for text
    // cells, blank cells and timestamp_ns.
    std::array<std::optional<double>, COLUMN_COUNT> numbers;
    RowFlag flag = RowFlag::none;
    // The shot passed the validity gate run over the session's own shots.
    bool full_swing = false;
    // 1-based place of the shot in the session's shot list.
    size_t position = 0;

    const std::string& cell(Column column) const { return cells[static_cast<size_t>(column)]; }
    std::optional<double> number(Column column) const { return numbers[static_cast<size_t>(column)]; }
    // Rows the per-club averages and the dispersion plot use.
    bool clean() const { return flag == RowFlag::none && full_swing; }
};

// A value that may be given per side, {"right_handed": ..., "left_handed": ...}: the golfer's
// side, else right_handed, else nothing. Any other value is used as it is, a plain number
// included (it is not negated for a left-handed golfer here).
const Json* report_handed(const Json* value, bool is_left_handed);

// A number as the report writes it: rounded half to even, "-0" written as "0"; blank when not
// finite. A text column gives blank.
std::string number_cell(double value, CellFormat format, int decimals);

// One row per shot map of the session, in stored order. Entries that are not maps get no row
// but still count for the positional shot number. A session without a shot list has no rows.
std::vector<ReportRow> shot_rows(const Json& session, bool is_left_handed);

// Averages of one club over its clean rows, each over the rounded row values that are not
// blank, and blank when no row has the value. The carry deviation needs two carries.
struct ClubSummary {
    std::string club;
    size_t shots = 0;
    std::optional<double> avg_carry_yds;      // 1 decimal
    std::optional<double> carry_sd_yds;       // population deviation, 1 decimal
    std::optional<double> avg_offline_yds;    // 1 decimal
    std::optional<double> avg_ball_speed_mph; // 1 decimal
    std::optional<double> avg_spin_rpm;       // whole
    std::optional<double> avg_launch_deg;     // 1 decimal
};

// The per-club averages over clean full swings with a club, longest average carry first (a
// blank carry counts as 0; equal carries keep the order the clubs first appear in).
std::vector<ClubSummary> club_summary(const std::vector<ReportRow>& rows);
std::vector<ClubSummary> club_summary(const Json& session, bool is_left_handed);

// What the averages left out: flagged rows, and unflagged rows whose shot failed the gate
// (partial swings and misreads). A clean row without a club is in neither.
struct ExcludedCounts {
    size_t flagged = 0;
    size_t partial_or_misread = 0;
};
ExcludedCounts excluded_count(const std::vector<ReportRow>& rows);
ExcludedCounts excluded_count(const Json& session, bool is_left_handed);

enum class ReportKind { csv, pdf };

// "csv" or "pdf".
std::string_view report_extension(ReportKind kind);

// The name the save dialog proposes: "tarnwick_{day}_{name}.{ext}". The day is the first ten
// characters of the session's created_at (today when it has none), with any character a file
// name cannot hold ("/", ":" ...) turned into "-"; the name keeps ASCII letters and digits, every
// other run becomes one "-", and "session" stands in when nothing is left.
std::string default_filename(const Json& session, ReportKind kind, std::chrono::year_month_day today);
// The same with today's local date.
std::string default_filename(const Json& session, ReportKind kind);

// One CSV field: enclosed in double quotes, inner quotes doubled, only when it holds a comma,
// a double quote or a line break.
std::string csv_field(std::string_view text);

// The CSV file in pieces (the header line, then one line per row, each ending in CR LF) so that
// a caller can write it through atomic_write_pieces without joining it. UTF-8, no byte-order
// mark.
std::vector<std::string> csv_pieces(const std::vector<ReportRow>& rows);

// Writes the session's rows as CSV through the atomic writer: a failed write throws and leaves
// an earlier file as it was. Returns the path written.
std::filesystem::path write_csv(const Json& session, const std::filesystem::path& path, bool is_left_handed);

} // namespace twk
