/*
 * Builds a session's report rows, per-club summaries, exclusion counts, default file name and CSV
 * export. shot_rows gates the session's object shots together, then builds one ReportRow per
 * object shot. It fills each column through RowBuilder, so the shown text and the stored number
 * come from the same rounded value. club_summary and excluded_count work only from those rows, and
 * write_csv turns them into a header and CRLF-ended lines. Text taken from records passes through
 * valid_utf8, so the output stays UTF-8 whatever the records hold.
 */
#include "analytics/session_report.h"

#include "analytics/decimal_round.h"
#include "analytics/finite_number.h"
#include "analytics/shot_gate.h"
#include "core/atomic_file.h"
#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace twk {

namespace {

// Beyond this a double no longer counts every whole number, so a shot number is no use.
constexpr double LARGEST_SHOT_NUMBER = 9007199254740992.0;

// Accepts a null object, so chained lookups into missing sections return nullptr without a check
// at each step.
const Json* member(const Json* object, std::string_view key) {
    return object != nullptr ? find_member(*object, key) : nullptr;
}

const Json* object_member(const Json* object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// Only a JSON boolean true counts; 1 or "true" do not.
bool is_true(const Json* value) {
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Returns the sequence length that a lead byte announces. Continuation bytes, 0xC0, 0xC1 and bytes
// above 0xF4 cannot start a character and give 0.
size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Length of the well-formed UTF-8 character at the start of text, or 0. Surrogates (which the
// JSON reader keeps for lone \u escapes) and overlong forms are not characters.
size_t utf8_character(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const size_t length = utf8_length(byte(0));
    // A sequence cut off by the end of the text counts as invalid, so the caller replaces only its
    // lead byte.
    if (length == 0 || length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    if (length == 3) {
        // E0 followed by a byte below A0 is overlong, and ED followed by A0 or above encodes a
        // surrogate.
        if (byte(0) == 0xE0 && byte(1) < 0xA0) return 0;
        if (byte(0) == 0xED && byte(1) >= 0xA0) return 0;
    }
    if (length == 4) {
        // F0 followed by a byte below 90 is overlong, and F4 followed by 90 or above lies beyond
        // U+10FFFF.
        if (byte(0) == 0xF0 && byte(1) < 0x90) return 0;
        if (byte(0) == 0xF4 && byte(1) >= 0x90) return 0;
    }
    return length;
}

// The text with every byte that does not start a well-formed character replaced by U+FFFD, so
// the file is UTF-8 whatever a record holds.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = utf8_character(text);
        // Only one byte is replaced and skipped at a time, so each following byte gets its own
        // chance to start a character. "\xC3A" becomes U+FFFD followed by "A".
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

// At most count characters from the front, never part of one.
std::string_view first_characters(std::string_view text, size_t count) {
    size_t end = 0;
    while (count > 0 && end < text.size()) {
        const size_t length = utf8_character(text.substr(end));
        // An invalid byte counts as one character, so the loop always advances and never splits a
        // valid one.
        end += length == 0 ? 1 : length;
        --count;
    }
    return text.substr(0, end);
}

std::string float_text(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

// A text column: a text as it is, a number written out; anything else is not a text.
std::string text_cell(const Json* value) {
    // Absent values, null, booleans, arrays, objects and non-finite floats all give an empty cell.
    if (value == nullptr) return "";
    if (value->is_string()) return valid_utf8(value->get_ref<const std::string&>());
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    if (value->is_number_float()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? float_text(number) : "";
    }
    return "";
}

// The stored integer is written from its own digits: through a double a nanosecond time stamp
// would lose its last ones.
std::string timestamp_cell(const Json* value) {
    if (value == nullptr) return "";
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // A zero time stamp gives an empty cell, just as an absent one does.
        return number == 0 ? "" : std::to_string(number);
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        return number == 0 ? "" : std::to_string(number);
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number) || number == 0.0) return "";
        // A whole-valued float is written with %.0f, so it shows all its digits and no decimal
        // point.
        return number == std::trunc(number) ? format_number("%.0f", number) : float_text(number);
    }
    if (value->is_string()) return valid_utf8(value->get_ref<const std::string&>());
    return "";
}

std::string flag_text(RowFlag flag, const Json* quality) {
    switch (flag) {
    case RowFlag::none:
        return "";
    case RowFlag::excluded:
        return "excluded";
    case RowFlag::demo:
        return "demo";
    case RowFlag::suspect:
        break;
    }
    // A suspect row lists its string issues joined by "; ", skipping empty and non-string entries.
    // With none left, the cell is plain "suspect".
    std::string issues;
    const Json* list = member(quality, "issues");
    if (list != nullptr && list->is_array()) {
        for (const Json& issue : *list) {
            if (!issue.is_string() || issue.get_ref<const std::string&>().empty()) continue;
            if (!issues.empty()) issues += "; ";
            issues += valid_utf8(issue.get_ref<const std::string&>());
        }
    }
    return issues.empty() ? "suspect" : "suspect: " + issues;
}

RowFlag row_flag(const Json& shot) {
    // The checks run in priority order: suspect beats excluded, which beats demo, so a row carries
    // exactly one flag.
    if (is_true(member(object_member(&shot, "_data_quality"), "suspect"))) return RowFlag::suspect;
    if (is_true(find_member(shot, "excluded"))) return RowFlag::excluded;
    const Json* source = find_member(shot, "_source");
    if (is_true(find_member(shot, "_demo")) ||
        (source != nullptr && source->is_string() && *source == "demo"))
        return RowFlag::demo;
    return RowFlag::none;
}

// Rounded half to even; a negative value that rounds to zero is plain 0, never "-0.0".
double rounded_value(double value, int decimals) {
    const double rounded = round_decimals(value, decimals);
    // -0.0 compares equal to 0.0, so this returns positive zero instead. Otherwise -0.04 rounded
    // to one decimal would print as "-0.0".
    return rounded == 0.0 ? 0.0 : rounded;
}

// Writes the shown text into a row and, for numeric columns, the rounded number that club_summary
// later reads. Both are indexed by the Column value.
class RowBuilder {
public:
    explicit RowBuilder(ReportRow& row) : row_(row) {}

    void text(Column column, const Json* value) { cell(column) = text_cell(value); }

    void number(Column column, std::optional<double> value) {
        // A missing or non-finite value leaves both the cell and the number empty.
        if (!value || !std::isfinite(*value)) return;
        const ColumnSpec& spec = column_spec(column);
        // Whole-number columns round to 0 decimals whatever spec.decimals says, and the stored
        // number is the same rounded value the cell shows.
        const double rounded = rounded_value(*value, spec.format == CellFormat::whole ? 0 : spec.decimals);
        row_.numbers[static_cast<size_t>(column)] = rounded;
        cell(column) = number_cell(rounded, spec.format, spec.decimals);
    }

    std::string& cell(Column column) { return row_.cells[static_cast<size_t>(column)]; }

private:
    ReportRow& row_;
};

std::optional<double> scaled(std::optional<double> value, double factor) {
    if (!value) return std::nullopt;
    return *value * factor;
}

ReportRow build_row(const Json& shot, size_t position, bool is_left_handed) {
    ReportRow row;
    row.position = position;
    RowBuilder out(row);
    const Json* coach = object_member(&shot, OGC);
    const Json* us = object_member(coach, US_UNITS);
    // The lookups read top-level values, the coach section and its US-units section. finite_number
    // gives nothing for a missing or non-numeric value, so that column simply stays empty.
    const auto top = [&](std::string_view key) { return finite_number(find_member(shot, key)); };
    const auto in_coach = [&](std::string_view key) { return finite_number(member(coach, key)); };
    const auto in_us = [&](std::string_view key) { return finite_number(member(us, key)); };
    // Picks the left- or right-handed variant of a coach value through report_handed.
    const auto handed = [&](std::string_view key) {
        return report_handed(member(coach, key), is_left_handed);
    };

    std::optional<double> shot_number = top("shot_number");
    if (shot_number) shot_number = round_decimals(*shot_number, 0);
    // A missing, zero or too-large shot number falls back to the row's 1-based position in the
    // shots array, where non-object entries are counted too.
    if (!shot_number || *shot_number == 0.0 || std::abs(*shot_number) > LARGEST_SHOT_NUMBER)
        shot_number = static_cast<double>(position);
    out.number(Column::shot, shot_number);

    out.text(Column::time, find_member(shot, "timestamp"));
    out.text(Column::club, find_member(shot, "club"));
    out.text(Column::shot_name, handed("shot_name"));

    auto ball_speed = in_us("ball_speed_mph");
    // The US-units mph value is preferred; otherwise the m/s value is scaled by MPS_TO_MPH. Club
    // speed below falls back the same way, from the coach section.
    if (!ball_speed) ball_speed = scaled(top("ball_speed_meters_per_second"), MPS_TO_MPH);
    out.number(Column::ball_speed_mph, ball_speed);
    auto club_speed = in_us("club_speed_mph");
    if (!club_speed) club_speed = scaled(in_coach("club_speed_meters_per_second"), MPS_TO_MPH);
    out.number(Column::club_speed_mph, club_speed);
    out.number(Column::smash, in_coach("smash_factor"));
    out.number(Column::launch_deg, top("vertical_launch_angle_degrees"));
    out.number(Column::hla_deg, top("horizontal_launch_angle_degrees"));
    out.number(Column::spin_rpm, top("total_spin_rpm"));
    out.number(Column::spin_axis_deg, top("spin_axis_degrees"));
    out.number(Column::carry_yds, in_us("carry_distance_yards"));
    out.number(Column::total_yds, in_us("total_distance_yards"));
    out.number(Column::offline_yds, in_us("offline_distance_yards"));
    out.number(Column::apex_ft, in_us("apex_height_feet"));
    // These angles are read from the handed variants, so each golfer sees the values for their own
    // side.
    out.number(Column::club_path_deg, finite_number(handed("club_path_degrees")));
    out.number(Column::face_to_path_deg, finite_number(handed("club_face_to_path_degrees")));
    out.number(Column::face_to_target_deg, finite_number(handed("club_face_to_target_degrees")));
    out.text(Column::ball, find_member(shot, "ball"));

    const Json* contact = object_member(&shot, "marked_contact");
    out.number(Column::marked_contact_h_mm, finite_number(member(contact, "horizontal_mm")));
    out.number(Column::marked_contact_v_mm, finite_number(member(contact, "vertical_mm")));

    // The flag is stored on the row for excluded_count, and its text is built from the same
    // _data_quality object that row_flag checked.
    row.flag = row_flag(shot);
    out.cell(Column::flag) = flag_text(row.flag, object_member(&shot, "_data_quality"));
    // timestamp_ns goes through timestamp_cell, which keeps every digit of a stored integer.
    out.cell(Column::timestamp_ns) = timestamp_cell(find_member(shot, "timestamp_ns"));
    return row;
}

std::optional<double> mean_of(const std::vector<double>& values, int decimals) {
    if (values.empty()) return std::nullopt;
    double sum = 0.0;
    for (double value : values)
        sum += value;
    const double mean = sum / static_cast<double>(values.size());
    // A sum that overflows to infinity gives no mean rather than an infinite one.
    if (!std::isfinite(mean)) return std::nullopt;
    return rounded_value(mean, decimals);
}

std::optional<double> population_sd(const std::vector<double>& values) {
    // Fewer than two values give no spread. The sum of squares is divided by n, not n−1: carries
    // of 150 and 160 give 5.0.
    if (values.size() < 2) return std::nullopt;
    double sum = 0.0;
    for (double value : values)
        sum += value;
    const double n = static_cast<double>(values.size());
    const double mean = sum / n;
    double squares = 0.0;
    for (double value : values)
        squares += (value - mean) * (value - mean);
    const double sd = std::sqrt(squares / n);
    if (!std::isfinite(sd)) return std::nullopt;
    return rounded_value(sd, 1);
}

// Gathers one club's rounded row numbers, and only those present, in row order for the means and
// spread.
struct ClubValues {
    std::string club;
    size_t shots = 0;
    std::vector<double> carry, offline, ball_speed, spin, launch;
};

void collect(std::vector<double>& values, const ReportRow& row, Column column) {
    if (const auto value = row.number(column)) values.push_back(*value);
}

// Characters a file name cannot hold on one of the desktops the program runs on.
bool unsafe_in_file_name(char c) {
    // Control bytes, DEL and the listed punctuation count as unsafe; day_part replaces each of
    // them with '-'.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
           std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
}

bool ascii_alphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string name_part(const Json& session) {
    const Json* name = find_member(session, "name");
    // A null or absent name gives "session", and a numeric name is written out through text_cell.
    std::string text = name != nullptr && !name->is_null() ? text_cell(name) : "session";
    std::string out;
    // Keeps ASCII letters and digits and turns each run of anything else into one '-', with none
    // leading and none trailing. "Range: 7 iron!" becomes "Range-7-iron", and a name without ASCII
    // letters or digits becomes "session".
    for (char c : text) {
        if (ascii_alphanumeric(c)) {
            out.push_back(c);
        } else if (!out.empty() && out.back() != '-') {
            out.push_back('-');
        }
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? "session" : out;
}

std::string day_part(const Json& session, std::chrono::year_month_day today) {
    const std::string created = text_cell(find_member(session, "created_at"));
    if (!is_blank(created)) {
        // Takes the first ten whole UTF-8 characters of created_at as the day, without checking
        // that they form a date.
        std::string day(first_characters(created, 10));
        std::replace_if(day.begin(), day.end(), unsafe_in_file_name, '-');
        return day;
    }
    // Without a created_at, the given day is written as a zero-padded year-month-day.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(today.year()),
                  static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
    return text;
}

std::chrono::year_month_day local_today() {
    const std::string text = format_local_time("%Y-%m-%d");
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    // Any field that sscanf cannot read keeps its initial value.
    std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &day);
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                       std::chrono::day{day}};
}

} // namespace

const Json* report_handed(const Json* value, bool is_left_handed) {
    // A non-object value passes through unchanged. An object gives its hand's variant, or
    // right_handed when that variant is missing.
    if (value == nullptr || !value->is_object()) return value;
    if (const Json* side = find_member(*value, is_left_handed ? "left_handed" : "right_handed")) return side;
    return find_member(*value, "right_handed");
}

std::string number_cell(double value, CellFormat format, int decimals) {
    // Text-format columns and non-finite values give an empty cell.
    if (format == CellFormat::text || !std::isfinite(value)) return "";
    const double rounded = rounded_value(value, format == CellFormat::whole ? 0 : decimals);
    return format == CellFormat::whole ? format_number("%.0f", rounded) : float_text(rounded);
}

std::vector<ReportRow> shot_rows(const Json& session, bool is_left_handed) {
    std::vector<ReportRow> rows;
    const Json* shots = find_member(session, "shots");
    if (shots == nullptr || !shots->is_array()) return rows;

    ShotRefs maps;
    for (const Json& shot : *shots) {
        // Non-object entries are left out of the gating, but the loop below still counts them
        // toward each row's position.
        if (shot.is_object()) maps.push_back(&shot);
    }
    // The session's own shots of every club form the list whose full-swing speed judges them.
    const ShotRefs gated = valid_shots(maps);
    // Membership goes by address, so a shot is a full swing only if that exact element passed the
    // gate.
    const std::unordered_set<const Json*> full_swings(gated.begin(), gated.end());

    rows.reserve(maps.size());
    size_t position = 0;
    for (const Json& shot : *shots) {
        ++position;
        if (!shot.is_object()) continue;
        ReportRow row = build_row(shot, position, is_left_handed);
        row.full_swing = full_swings.contains(&shot);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ClubSummary> club_summary(const std::vector<ReportRow>& rows) {
    std::vector<ClubValues> clubs;
    std::unordered_map<std::string, size_t> slot;
    for (const ReportRow& row : rows) {
        const std::string& club = row.cell(Column::club);
        // Rows that fail row.clean(), or that have no club name, are left out of every summary.
        if (!row.clean() || club.empty()) continue;
        // try_emplace keeps clubs in first-appearance order; the map only records each club's
        // index into clubs.
        auto [where, added] = slot.try_emplace(club, clubs.size());
        if (added) {
            clubs.emplace_back();
            clubs.back().club = club;
        }
        ClubValues& values = clubs[where->second];
        ++values.shots;
        collect(values.carry, row, Column::carry_yds);
        collect(values.offline, row, Column::offline_yds);
        collect(values.ball_speed, row, Column::ball_speed_mph);
        collect(values.spin, row, Column::spin_rpm);
        collect(values.launch, row, Column::launch_deg);
    }

    std::vector<ClubSummary> summary;
    summary.reserve(clubs.size());
    for (const ClubValues& values : clubs) {
        summary.push_back({
            .club = values.club,
            .shots = values.shots,
            .avg_carry_yds = mean_of(values.carry, 1),
            .carry_sd_yds = population_sd(values.carry),
            .avg_offline_yds = mean_of(values.offline, 1),
            .avg_ball_speed_mph = mean_of(values.ball_speed, 1),
            .avg_spin_rpm = mean_of(values.spin, 0),
            .avg_launch_deg = mean_of(values.launch, 1),
        });
    }
    // Clubs are sorted by mean carry, longest first. A club with no carry sorts as 0, after every
    // club with a positive carry, and stable_sort keeps first-appearance order among ties.
    std::stable_sort(summary.begin(), summary.end(), [](const ClubSummary& a, const ClubSummary& b) {
        return a.avg_carry_yds.value_or(0.0) > b.avg_carry_yds.value_or(0.0);
    });
    return summary;
}

std::vector<ClubSummary> club_summary(const Json& session, bool is_left_handed) {
    return club_summary(shot_rows(session, is_left_handed));
}

ExcludedCounts excluded_count(const std::vector<ReportRow>& rows) {
    ExcludedCounts counts;
    for (const ReportRow& row : rows) {
        // A flagged row counts as flagged even when it is not a full swing; only unflagged rows
        // outside the gate count as partial_or_misread.
        if (row.flag != RowFlag::none) {
            ++counts.flagged;
        } else if (!row.full_swing) {
            ++counts.partial_or_misread;
        }
    }
    return counts;
}

ExcludedCounts excluded_count(const Json& session, bool is_left_handed) {
    return excluded_count(shot_rows(session, is_left_handed));
}

std::string_view report_extension(ReportKind kind) {
    switch (kind) {
    case ReportKind::csv:
        return "csv";
    case ReportKind::pdf:
        return "pdf";
    }
    // Reached only for a value outside the listed kinds.
    return "csv";
}

std::string default_filename(const Json& session, ReportKind kind, std::chrono::year_month_day today) {
    // The name joins a fixed prefix, the day part and the name part with underscores, then adds
    // the kind's extension after a dot.
    return "tarnwick_" + day_part(session, today) + "_" + name_part(session) + "." +
           std::string(report_extension(kind));
}

std::string default_filename(const Json& session, ReportKind kind) {
    return default_filename(session, kind, local_today());
}

std::string csv_field(std::string_view text) {
    // A field with no comma, quote, CR or LF is written as it is. Otherwise it is wrapped in
    // quotes with each inner quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::vector<std::string> csv_pieces(const std::vector<ReportRow>& rows) {
    std::vector<std::string> pieces;
    pieces.reserve(rows.size() + 1);
    std::string header;
    for (const ColumnSpec& column : COLUMNS) {
        if (!header.empty()) header.push_back(',');
        header += column.name;
    }
    // Every line, the header included, ends with CRLF.
    pieces.push_back(header + "\r\n");
    for (const ReportRow& row : rows) {
        std::string line;
        for (size_t i = 0; i < COLUMN_COUNT; ++i) {
            if (i > 0) line.push_back(',');
            line += csv_field(row.cells[i]);
        }
        line += "\r\n";
        pieces.push_back(std::move(line));
    }
    return pieces;
}

std::filesystem::path write_csv(const Json& session, const std::filesystem::path& path, bool is_left_handed) {
    const std::vector<std::string> pieces = csv_pieces(shot_rows(session, is_left_handed));
    // The views point into pieces, which stays alive until the write returns.
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    atomic_write_pieces(path, views);
    return path;
}

} // namespace twk
