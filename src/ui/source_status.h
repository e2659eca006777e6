#pragma once

#include <string>

namespace twk::ui {

// Whether the golfer wants shots from the Nova. Every run wants it until the shot-source
// choice is stored; then this reads that choice.
bool nova_source_wanted();

struct SourceStatus {
    bool up = false;
    std::string label;
    bool operator==(const SourceStatus&) const = default;
};

// The header's status of the shot sources from the links' flags.
SourceStatus source_status(bool nova_connected, bool gspro_enabled, bool gspro_connected, bool nova_wanted);

} // namespace twk::ui
