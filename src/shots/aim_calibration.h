#pragma once

#include "core/host.h"
#include "core/json.h"
#include "core/ui_state.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace twk {

// The aim offset of this golfer's setup and the three ways to set it: ten shots at one target,
// two tape measurements in the measure dialog, or nudging. Lives on the interface thread.
class AimCalibration {
public:
    AimCalibration(UiState& ui, Host& host, std::filesystem::path aim_file);

    double aim_offset_deg() const { return offset_; }
    bool calibrating() const { return calibrating_; }
    const std::vector<Json>& calibration_shots() const { return calib_shots_; }

    // Tells the overlay server to re-read the offset; set once the server exists.
    std::function<void()> invalidate_server_aim_cache;

    void set_aim_offset(double offset_deg);
    // The calibrate button: starts collecting, or finishes when already collecting.
    void toggle_calibration();
    // Called by shot intake for every stored shot while collecting.
    void add_calibration_shot(const Json& shot);
    void finish_aim_calibration();
    void nudge_aim(double delta_deg);
    void reset_aim();

    // The corrected view of a shot for every directional reader; stored records never change.
    Json aim_corrected(const Json& shot) const;

    // The measure dialog: two typed fields, distance (feet) and lateral offset (inches).
    struct MeasureDialog {
        std::string distance;
        std::string lateral;
        std::string active_field = "distance";
    };
    const MeasureDialog& measure_dialog() const { return dialog_; }
    void open_measure_dialog();
    void close_measure_dialog();
    // A key while the dialog is open, by its key name ("Escape", "Return", "Tab", "BackSpace")
    // or the character typed.
    void measure_dialog_key(const std::string& key, const std::string& character);
    void activate_measure_field(const std::string& field);
    std::optional<double> measure_preview() const;
    std::string measure_preview_text() const;
    void apply_aim_measurements();

private:
    UiState& ui_;
    Host& host_;
    std::filesystem::path aim_file_;
    double offset_ = 0.0;
    bool calibrating_ = false;
    std::vector<Json> calib_shots_;
    MeasureDialog dialog_;

    void notify(const std::string& text, int ms);
};

} // namespace twk
