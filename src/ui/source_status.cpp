/*
 * Reads whether the launch monitor is wanted and builds the header's shot-source status, its up
 * flag and label, from the links' connection flags.
 */
#include "ui/source_status.h"

#include "sources/settings.h"

namespace twk::ui {

bool nova_source_wanted() {
    try {
        return shot_source_settings().nova_enabled();
    } catch (const std::exception&) {
        // Settings that cannot be read leave the launch monitor wanted.
        return true;
    }
}

SourceStatus source_status(bool nova_connected, bool gspro_enabled, bool gspro_connected, bool nova_wanted) {
    // With GSPro enabled but the Nova not wanted, the Nova's link is ignored. For example, Nova
    // connected and GSPro not connected gives {false, "Ready"}.
    if (gspro_enabled && !nova_wanted) return {gspro_connected, gspro_connected ? "GSPro" : "Ready"};
    if (gspro_enabled) {
        if (nova_connected && gspro_connected) return {true, "Nova + GSPro"};
        if (gspro_connected) return {true, "GSPro"};
        if (nova_connected) return {true, "Nova"};
        return {false, "Ready"};
    }
    return {nova_connected, nova_connected ? "Nova" : "Ready"};
}

} // namespace twk::ui
