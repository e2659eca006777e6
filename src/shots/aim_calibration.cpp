#include "shots/aim_calibration.h"

#include "analytics/aim.h"
#include "core/text.h"
#include "shots/notices.h"

#include <cmath>

namespace twk {

namespace {

// A typed number: the whole text must read as one finite number.
std::optional<double> typed_number(const std::string& text) {
    const std::string trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

AimCalibration::AimCalibration(UiState& ui, Host& host, std::filesystem::path aim_file)
    : ui_(ui), host_(host), aim_file_(std::move(aim_file)), offset_(load_aim_offset(aim_file_)) {}

void AimCalibration::notify(const std::string& text, int ms) {
    show_notice(ui_, host_, text, ms);
    host_.redraw();
}

void AimCalibration::set_aim_offset(double offset_deg) {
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
    if (static_cast<int>(calib_shots_.size()) >= MIN_CALIBRATION_SHOTS) finish_aim_calibration();
}

void AimCalibration::finish_aim_calibration() {
    const auto offset = offset_from_shots(calib_shots_);
    if (!offset) {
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

void AimCalibration::open_measure_dialog() {
    dialog_ = MeasureDialog{};
    ui_.show_aim_modal = true;
    host_.redraw();
}

void AimCalibration::close_measure_dialog() {
    ui_.show_aim_modal = false;
    host_.redraw();
}

void AimCalibration::activate_measure_field(const std::string& field) {
    if (field != "distance" && field != "lateral") return;
    dialog_.active_field = field;
    host_.redraw();
}

void AimCalibration::measure_dialog_key(const std::string& key, const std::string& character) {
    if (key == "Escape") {
        close_measure_dialog();
        return;
    }
    if (key == "Return" || key == "KP_Enter") {
        apply_aim_measurements();
        return;
    }
    if (key == "Tab") {
        dialog_.active_field = dialog_.active_field == "distance" ? "lateral" : "distance";
        host_.redraw();
        return;
    }
    std::string& field = dialog_.active_field == "distance" ? dialog_.distance : dialog_.lateral;
    if (key == "BackSpace") {
        if (!field.empty()) field.pop_back();
    } else if (character.size() == 1 && character[0] >= '0' && character[0] <= '9') {
        field += character;
    } else if (character == "." && field.find('.') == std::string::npos) {
        field += character;
    } else if (character == "-" && dialog_.active_field == "lateral" && field.empty()) {
        field += character;
    } else {
        return;
    }
    host_.redraw();
}

std::optional<double> AimCalibration::measure_preview() const {
    const auto distance = typed_number(dialog_.distance);
    if (!distance || *distance <= 0.0) return std::nullopt;
    const auto lateral = dialog_.lateral.empty() ? std::optional<double>(0.0) : typed_number(dialog_.lateral);
    return offset_from_geometry(distance, lateral);
}

std::string AimCalibration::measure_preview_text() const {
    const auto shown = measure_preview();
    if (!shown) return "Enter both measurements";
    std::string text = "Aim offset  " + format_number("%+.2f", *shown) + "\u00b0";
    if (*shown != 0.0) {
        text += "   (" + format_number("%.2f", std::abs(*shown)) + "\u00b0 " +
                (*shown > 0 ? "right" : "left") + " of target)";
    }
    return text;
}

void AimCalibration::apply_aim_measurements() {
    const auto distance = typed_number(dialog_.distance);
    const auto lateral = dialog_.lateral.empty() ? std::optional<double>(0.0) : typed_number(dialog_.lateral);
    if (!distance || !lateral) {
        notify("Enter a distance in feet", 2500);
        return;
    }
    const auto offset = offset_from_geometry(distance, lateral);
    if (!offset) {
        notify("Distance must be greater than zero", 2500);
        return;
    }
    set_aim_offset(*offset);
    ui_.show_aim_modal = false;
    notify("\u2713 Aim set to " + format_number("%+.2f", offset_) + "\u00b0", 2500);
}

} // namespace twk
