#pragma once

#include "core/host.h"
#include "core/json.h"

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
    AimCalibration(Host& host, std::filesystem::path aim_file);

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

    // Sets the offset from two typed tape measurements: the distance from the device to the
    // screen in feet and the aim point's offset from the target line in inches (empty counts
    // as 0). True when the offset was set; otherwise the golfer is told what is wrong.
    bool apply_aim_measurements(const std::string& distance_ft, const std::string& lateral_in);

private:
    Host& host_;
    std::filesystem::path aim_file_;
    double offset_ = 0.0;
    bool calibrating_ = false;
    std::vector<Json> calib_shots_;

    void notify(const std::string& text, int ms);
};

// The offset two typed measurements give, or nothing while they give none (the distance must
// read as a number above 0; an empty lateral text counts as 0).
std::optional<double> aim_measure_preview(const std::string& distance_ft, const std::string& lateral_in);
// How the measure dialog states that offset: "Aim offset  +1.43°   (1.43° right of target)",
// or "Enter both measurements" without one.
std::string aim_measure_preview_text(const std::optional<double>& offset);

} // namespace twk
