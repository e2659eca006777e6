#pragma once

#include "ui/hit_rects.h"
#include "ui/layers.h"

#include <optional>
#include <string>

namespace twk::ui {

class Shell;

enum class AimField { distance, lateral };

// What the golfer has typed into the aim dialog.
struct AimDialogState {
    std::string distance; // feet from the device to the screen
    std::string lateral;  // inches from the target line to where the device points
    AimField field = AimField::distance;
};

struct AimDialogHits {
    std::optional<Rect> modal;
    std::optional<Rect> distance;
    std::optional<Rect> lateral;
    std::optional<Rect> apply;
    std::optional<Rect> cancel;
    bool apply_enabled = false;
};

// The aim calibration's measure dialog, opened empty with the distance field active.
void open_aim_dialog(Shell& shell);
Layer aim_dialog_layer();

} // namespace twk::ui
