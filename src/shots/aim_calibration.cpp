/*
 * Holds the golfer's aim offset in degrees and changes it in three ways: collected shots, typed
 * tape measurements or direct nudges. Every change goes through set_aim_offset, which clamps the
 * offset, rounds it to hundredths, saves it to the aim file and asks the server to refresh its
 * cache. Collecting mode runs from toggle_calibration until enough shots arrive through
 * add_calibration_shot, then finish_aim_calibration computes the offset. The offset loaded from
 * the file at construction is used by aim_corrected.
 */
#include "shots/aim_calibration.h"

#include "analytics/aim.h"
#include "core/text.h"

#include <cmath>

namespace twk {

namespace {

// A typed number: the whole text must read as one finite number.
std::optional<double> typed_number(const std::string& text) {
    // The whole trimmed text must parse, so "12ft" is rejected, and isfinite also rejects "inf"
    // and "nan".
    const std::string trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

AimCalibration::AimCalibration(Host& host, std::filesystem::path aim_file)
    : host_(host), aim_file_(std::move(aim_file)), offset_(load_aim_offset(aim_file_)) {}

void AimCalibration::notify(const std::string& text, int ms) {
    host_.notify(text, ms);
    host_.redraw();
}

void AimCalibration::set_aim_offset(double offset_deg) {
    // A failed save or cache refresh is only logged, so the new offset still holds in memory for
    // this run. The callback is skipped while it is empty.
    offset_ = round_to_hundredths(clamp_aim_offset(offset_deg));
    try {
        save_aim_offset(offset_, aim_file_);
    } catch (const std::exception& error) {
        console(std::string("[!] Could not save aim calibration: ") + error.what());
    }
    try {
        if (invalidate_server_aim_cache) invalidate_server_aim_cache();
    } catch (const std::exception& error) {
        console(std::string("[!] Could not refresh server aim cache: ") + error.what());
    }
}

void AimCalibration::toggle_calibration() {
    if (calibrating_) {
        finish_aim_calibration();
        return;
    }
    calibrating_ = true;
    calib_shots_.clear();
    notify("Pick one target and hit at it", 2500);
}

void AimCalibration::add_calibration_shot(const Json& shot) {
    if (!calibrating_) return;
    calib_shots_.push_back(shot);
    // Finishing starts once MIN_CALIBRATION_SHOTS shots have arrived. If no offset comes of them,
    // collecting goes on and each further shot tries again.
    if (static_cast<int>(calib_shots_.size()) >= MIN_CALIBRATION_SHOTS) finish_aim_calibration();
}

void AimCalibration::finish_aim_calibration() {
    const auto offset = offset_from_shots(calib_shots_);
    if (!offset) {
        // Only shots with a start line count toward the requirement, so the number still needed
        // can stay above 0 after many shots.
        const int need = MIN_CALIBRATION_SHOTS - shots_with_start_line(calib_shots_);
        notify("Need " + std::to_string(need) + " more shot" + (need == 1 ? "" : "s"), 2500);
        return;
    }
    set_aim_offset(*offset);
    calibrating_ = false;
    calib_shots_.clear();
    notify("\u2713 Aim set to " + format_number("%+.1f", offset_) + "\u00b0", 2500);
}

void AimCalibration::nudge_aim(double delta_deg) {
    set_aim_offset(offset_ + delta_deg);
    // set_aim_offset does not redraw, so nudging redraws here.
    host_.redraw();
}

void AimCalibration::reset_aim() {
    set_aim_offset(0.0);
    calibrating_ = false;
    calib_shots_.clear();
    notify("Aim calibration cleared", 2000);
}

Json AimCalibration::aim_corrected(const Json& shot) const {
    return aim_corrected_view(shot, offset_);
}

std::optional<double> aim_measure_preview(const std::string& distance_ft, const std::string& lateral_in) {
    const auto distance = typed_number(distance_ft);
    // The preview rejects a distance of 0 or less itself, so the dialog shows "Enter both
    // measurements" for it.
    if (!distance || *distance <= 0.0) return std::nullopt;
    const auto lateral = lateral_in.empty() ? std::optional<double>(0.0) : typed_number(lateral_in);
    return offset_from_geometry(distance, lateral);
}

std::string aim_measure_preview_text(const std::optional<double>& shown) {
    if (!shown) return "Enter both measurements";
    std::string text = "Aim offset  " + format_number("%+.2f", *shown) + "\u00b0";
    if (*shown != 0.0) {
        text += "   (" + format_number("%.2f", std::abs(*shown)) + "\u00b0 " +
                (*shown > 0 ? "right" : "left") + " of target)";
    }
    return text;
}

bool AimCalibration::apply_aim_measurements(const std::string& distance_ft, const std::string& lateral_in) {
    const auto distance = typed_number(distance_ft);
    const auto lateral = lateral_in.empty() ? std::optional<double>(0.0) : typed_number(lateral_in);
    if (!distance || !lateral) {
        notify("Enter a distance in feet", 2500);
        return false;
    }
    // Here a non-positive distance gets through the parse, and an empty result from
    // offset_from_geometry is reported as a zero distance.
    const auto offset = offset_from_geometry(distance, lateral);
    if (!offset) {
        notify("Distance must be greater than zero", 2500);
        return false;
    }
    set_aim_offset(*offset);
    notify("\u2713 Aim set to " + format_number("%+.2f", offset_) + "\u00b0", 2500);
    return true;
}

} // namespace twk
