/*
 * Turns saved balance-board pressure metrics into short texts. shot_line gives a per-shot line,
 * and compare sets the longest-carrying third of one club's traced full swings against its
 * shortest third. compare filters the club's shots, runs them through valid_shots and keeps those
 * with a US carry. It splits those into traced and untraced, sorts the traced shots by carry and
 * summarises each end with one-decimal means. headline then turns the two groups' lead-foot means
 * into one sentence.
 */
#include "analytics/pressure_result.h"

#include "analytics/decimal_round.h"
#include "analytics/finite_number.h"
#include "analytics/shot_gate.h"
#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace twk {

namespace {

const Json* pressure_metrics(const Json& shot) {
    const Json* metrics = find_member(shot, "pressure_metrics");
    // A pressure_metrics value that is not an object is treated as absent.
    return metrics != nullptr && metrics->is_object() ? metrics : nullptr;
}

std::optional<double> carry_of(const Json& shot) {
    const Json* us = us_section(shot);
    return us != nullptr ? finite_member(*us, "carry_distance_yards") : std::nullopt;
}

std::optional<double> one_decimal_mean(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    double sum = 0.0;
    for (const double value : values)
        sum += value;
    // The mean is rounded to one decimal with round_decimals; an empty list gives no value rather
    // than 0.
    return round_decimals(sum / static_cast<double>(values.size()), 1);
}

struct Traced {
    const Json* shot;
    double carry;
};

PressureGroup summarise(std::span<const Traced> group, bool is_left_handed) {
    std::vector<double> carries, leads, torques;
    for (const Traced& swing : group) {
        carries.push_back(swing.carry);
        if (const auto lead = lead_pct(*swing.shot, is_left_handed)) leads.push_back(*lead);
        // Dereferenced without a check because compare puts a shot into the traced list only when
        // its pressure_metrics object exists.
        if (const auto torque = finite_member(*pressure_metrics(*swing.shot), "peak_torque_nm"))
            torques.push_back(*torque);
    }
    // leads.size() records how many shots had a lead-foot reading, which can be fewer than
    // group.size().
    return PressureGroup{group.size(), one_decimal_mean(carries), one_decimal_mean(leads), leads.size(),
                         one_decimal_mean(torques)};
}

// "7 Iron" reads "7 irons" and "Driver" "driver".
std::string club_in_a_sentence(std::string_view club) {
    std::string name = to_lower_ascii(club);
    // Names ending in a digit, or in iron, wood or hybrid, take an s: "3 Hybrid" becomes "3
    // hybrids", while "Putter" stays "putter".
    const bool plural = (!name.empty() && name.back() >= '0' && name.back() <= '9') ||
                        name.ends_with("iron") || name.ends_with("wood") || name.ends_with("hybrid");
    return plural ? name + "s" : name;
}

std::optional<std::string> headline(std::string_view club, const PressureGroup& best,
                                    const PressureGroup& worst) {
    if (!best.pct_lead_at_impact || !worst.pct_lead_at_impact) return std::nullopt;
    const double b = *best.pct_lead_at_impact;
    const double w = *worst.pct_lead_at_impact;
    const std::string name = club_in_a_sentence(club);
    // Judged in tenths, as the means are shown: 64.1 against 60.1 is a gap of 4.0 even though
    // their binary difference falls just short of it.
    const long long gap_tenths = std::llabs(std::llround(b * 10) - std::llround(w * 10));
    // The threshold is also taken in tenths (4.0 becomes 40), and a gap of exactly 40 counts as
    // meaningful.
    if (gap_tenths >= std::llround(MEANINGFUL_GAP_PCT * 10)) {
        return "Best " + name + ": " + whole_percent_text(b) +
               "% lead foot at impact \u00b7 worst: " + whole_percent_text(w) + "%";
    }
    // Below the threshold the two means are averaged: best 62.3 and worst 60.1 give "~61%".
    return "Lead-foot at impact ~" + whole_percent_text((b + w) / 2) + "% on best and worst " + name;
}

} // namespace

std::optional<double> lead_pct(const Json& shot, bool is_left_handed) {
    const Json* metrics = pressure_metrics(shot);
    if (metrics == nullptr) return std::nullopt;
    const auto left = finite_member(*metrics, "pct_left_at_impact");
    if (!left) return std::nullopt;
    // For a left-hander the right plate's share is 100 minus the left, rounded to one decimal;
    // left 38.2 gives 61.8.
    return is_left_handed ? round_decimals(100.0 - *left, 1) : *left;
}

std::string whole_percent_text(double value) {
    // std::round rounds halves away from zero first, so the zero-decimal format never has to round
    // a .5 itself.
    return format_number("%.0f", std::round(value));
}

std::optional<std::string> shot_line(const Json& shot, bool is_left_handed) {
    const Json* metrics = pressure_metrics(shot);
    if (metrics == nullptr) return std::nullopt;
    std::vector<std::string> parts;
    if (const auto lead = lead_pct(shot, is_left_handed))
        parts.push_back(whole_percent_text(*lead) + "% lead foot");
    if (const auto torque = finite_member(*metrics, "peak_torque_nm")) {
        parts.push_back(format_number("%.1f", *torque) + " N\u00b7m peak");
    }
    // Gives nothing when neither metric is present, even if the metrics object exists.
    if (parts.empty()) return std::nullopt;
    std::string line = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        line += " \u00b7 " + parts[i];
    return line;
}

PressureComparison compare(std::string_view club, ShotSpan shots, bool is_left_handed) {
    PressureComparison result;
    result.club = std::string(club);
    ShotRefs own;
    for (const Json* shot : shots) {
        // The club name must match the plain text of "club" exactly; null and non-object entries
        // are skipped.
        if (shot != nullptr && shot->is_object() && plain_member_text(*shot, "club") == club)
            own.push_back(shot);
    }
    std::vector<Traced> traced;
    // The gate runs over this club's shots alone, so the shots are judged only against the same
    // club.
    for (const Json* shot : valid_shots(own)) {
        const auto carry = carry_of(*shot);
        if (!carry) continue;
        // Shots with a carry but no metrics count as untraced, and shots without a carry are not
        // counted at all.
        if (pressure_metrics(*shot) != nullptr)
            traced.push_back({shot, *carry});
        else
            ++result.untraced;
    }
    result.traced = traced.size();
    if (traced.size() < MIN_TRACED) {
        result.reason = "needs " + std::to_string(MIN_TRACED) + " traced full swings (have " +
                        std::to_string(traced.size()) + ")";
        return result;
    }
    // stable_sort keeps input order among equal carries, so ties always split the same way.
    std::stable_sort(traced.begin(), traced.end(),
                     [](const Traced& a, const Traced& b) { return a.carry < b.carry; });
    // Each group takes a third of the traced shots, at least 2. With 6 traced shots k is 2, and
    // with 10 it is 3. The middle shots are left out, and because MIN_TRACED is 6, the two groups
    // never overlap.
    const size_t k = std::max<size_t>(2, traced.size() / 3);
    const std::span<const Traced> all(traced);
    result.available = true;
    // first(k) holds the shortest carries and becomes the worst group; last(k) holds the longest
    // and becomes the best.
    result.worst = summarise(all.first(k), is_left_handed);
    result.best = summarise(all.last(k), is_left_handed);
    result.headline = headline(club, *result.best, *result.worst);
    return result;
}

} // namespace twk
