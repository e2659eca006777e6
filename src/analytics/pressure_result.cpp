#include "analytics/pressure_result.h"

#include "analytics/decimal_round.h"
#include "analytics/finite_number.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace twk {

namespace {

const Json* pressure_metrics(const Json& shot) {
    const Json* metrics = find_member(shot, "pressure_metrics");
    return metrics != nullptr && metrics->is_object() ? metrics : nullptr;
}

} // namespace

std::optional<double> lead_pct(const Json& shot, bool is_left_handed) {
    const Json* metrics = pressure_metrics(shot);
    if (metrics == nullptr) return std::nullopt;
    const auto left = finite_member(*metrics, "pct_left_at_impact");
    if (!left) return std::nullopt;
    return is_left_handed ? round_decimals(100.0 - *left, 1) : *left;
}

std::string whole_percent_text(double value) {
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
    if (parts.empty()) return std::nullopt;
    std::string line = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        line += " \u00b7 " + parts[i];
    return line;
}

} // namespace twk
