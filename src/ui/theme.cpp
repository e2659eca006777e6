#include "ui/theme.h"

#include <map>

namespace twk::ui::theme {

namespace {
std::map<std::string, std::string, std::less<>>& roles() {
    static std::map<std::string, std::string, std::less<>> table = {
        {"BG", "#0E1013"},        {"RAIL", "#121418"},        {"SURFACE", "#16191E"},
        {"SURFACE_2", "#1D2127"}, {"HAIRLINE", "#252A32"},    {"TEXT", "#F2F4F7"},
        {"TEXT_2", "#9BA3AF"},    {"TEXT_3", "#646C79"},      {"ACCENT_DEEP", "#22402C"},
        {"ACCENT", "#4C8C5E"},    {"ACCENT_LINE", "#6FA880"}, {"ACCENT_TEXT", "#9CC9AC"},
        {"WARN", "#F5A524"},      {"DANGER", "#F04438"},      {"GUIDE", "#3A424E"},
        {"MUTED", "#646C79"},
    };
    return table;
}

int current_rail_w = RAIL_W;
} // namespace

std::string color(std::string_view role) {
    const auto& table = roles();
    const auto found = table.find(role);
    return found == table.end() ? std::string() : found->second;
}

bool has(std::string_view role) {
    return roles().find(role) != roles().end();
}

void set(std::string_view role, std::string value) {
    roles()[std::string(role)] = std::move(value);
}

void erase(std::string_view role) {
    auto& table = roles();
    if (auto found = table.find(role); found != table.end()) table.erase(found);
}

int rail_w() {
    return current_rail_w;
}

RailWidthScope::RailWidthScope(int width) : previous_(current_rail_w) {
    current_rail_w = width;
}
RailWidthScope::~RailWidthScope() {
    current_rail_w = previous_;
}

} // namespace twk::ui::theme
