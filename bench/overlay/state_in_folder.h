#pragma once

#include "core/user_data.h"
#include "overlay/obs_state.h"

#include <filesystem>

namespace twk::bench {

// An overlay state whose files all live in one folder of the benchmark's.
inline overlay::OBSStateOptions state_options_in(const std::filesystem::path& folder) {
    overlay::OBSStateOptions options;
    options.layout_file = folder / "overlay_layout.json";
    options.aim_file = folder / "aim.json";
    options.history_path = folder / HISTORY_NAME;
    options.legacy_history_path = folder / "legacy" / HISTORY_NAME;
    return options;
}

} // namespace twk::bench
