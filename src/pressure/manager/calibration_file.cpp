/*
 * Reads and writes the balance-board calibration as a JSON object. Loading checks each member on
 * its own, so a bad value keeps its default while the other members still load. A failure to read
 * or parse the file leaves every default in place and is reported on the console. Saving builds a
 * new object from the five values and carries over a host_bt_mac member from an object already in
 * the file. It sets aside a file that does not parse as an object, then replaces the file through
 * an atomic write.
 */
#include "pressure/manager/calibration_file.h"

#include "analytics/history_file.h"
#include "core/atomic_file.h"
#include "core/json.h"
#include "core/text.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace twk {

namespace fs = std::filesystem;

namespace {

// The whole pair is rejected if either entry fails. For example, [1.02, 0.98] passes, while [1.0,
// 0] or a one-entry array gives nothing, so the caller keeps its {1, 1} default.
std::optional<std::array<double, 2>> multiplier_pair(const Json* value) {
    if (value == nullptr || !value->is_array() || value->size() != 2) return std::nullopt;
    std::array<double, 2> pair{};
    for (size_t i = 0; i < 2; ++i) {
        const std::optional<double> factor = as_number((*value)[i]);
        // A zero, negative or endless factor would turn every reading into nonsense.
        if (!factor || !std::isfinite(*factor) || *factor <= 0.0) return std::nullopt;
        pair[i] = *factor;
    }
    return pair;
}

// Only a JSON string can name a board; its text becomes the id.
std::optional<BoardId> real_board(const Json* value) {
    if (value == nullptr) return std::nullopt;
    const std::optional<std::string> text = as_string(*value);
    if (!text) return std::nullopt;
    // The id is tested twice, once as text and once re-read as raw bytes, so a placeholder in
    // either form is rejected.
    std::optional<BoardId> id = BoardId::text(*text);
    // A placeholder written in the printed byte form names no board either.
    if (is_placeholder_board(id) || is_placeholder_board(BoardId::raw(*board_id_to_bytes(id))))
        return std::nullopt;
    return id;
}

// Used only for the console line after a load, as "[a, b]".
std::string multipliers_text(const std::array<double, 2>& multiplier) {
    std::string text = "[";
    append_float(text, multiplier[0]);
    text += ", ";
    append_float(text, multiplier[1]);
    text += "]";
    return text;
}

// Null stands for "no board". On the next load real_board finds no string there and leaves the
// assignment empty.
Json id_or_null(const std::optional<BoardId>& id) {
    return id ? Json(board_id_to_text(id)) : Json();
}

} // namespace

const char* board_mode_name(BoardMode mode) {
    return mode == BoardMode::dual ? "dual" : "single";
}

// Any text other than "dual", including an empty one, gives single.
BoardMode parse_board_mode(std::string_view name) {
    return name == "dual" ? BoardMode::dual : BoardMode::single;
}

BalanceCalibration load_balance_calibration(const fs::path& file) {
    BalanceCalibration calibration;
    try {
        std::error_code error;
        // A missing file quietly returns the defaults. Any other error while checking, such as a
        // permission error, is thrown into the catch below and reported.
        const bool exists = fs::exists(file, error);
        if (error) throw std::system_error(error, file.string());
        if (!exists) return calibration;

        const Json document = parse_json(read_text_file(file.string()));
        if (!document.is_object()) throw std::runtime_error(file.string() + " does not hold a JSON object");

        // Values are gathered into a separate object and copied only at the end. If anything
        // throws midway, the result stays entirely at its defaults rather than half-filled.
        BalanceCalibration loaded;
        if (const auto pair = multiplier_pair(find_member(document, "balance_multiplier")))
            loaded.balance_multiplier = *pair;
        if (const Json* width = find_member(document, "stance_width_mm")) {
            const std::optional<double> mm = as_number(*width);
            // Any finite number is kept, including zero or a negative number. A non-number or an
            // endless value leaves the width unset.
            if (mm && std::isfinite(*mm)) loaded.stance_width_mm = mm;
        }
        // An unknown mode means nothing to this program: it reads as one board.
        if (const Json* mode = find_member(document, "board_mode"))
            loaded.board_mode = parse_board_mode(as_string(*mode).value_or(""));
        // An id that is not a real board leaves that side unassigned. That unassigned side then
        // drives the single-mode fallback below.
        loaded.assigned_left = real_board(find_member(document, "assigned_left"));
        loaded.assigned_right = real_board(find_member(document, "assigned_right"));
        if (loaded.board_mode == BoardMode::dual && (!loaded.assigned_left || !loaded.assigned_right))
            loaded.board_mode = BoardMode::single;

        calibration = loaded;
        console("[+] Loaded balance calibration from " + file.string() +
                ": multipliers=" + multipliers_text(calibration.balance_multiplier));
    } catch (...) {
        console("[!] Could not load calibration: " + error_text(std::current_exception()));
    }
    return calibration;
}

bool save_balance_calibration(const fs::path& file, const BalanceCalibration& calibration) {
    try {
        // A failure to create the folder throws into the catch below, so nothing is written and
        // the call returns false.
        if (file.has_parent_path()) fs::create_directories(file.parent_path());

        Json payload = Json::object();
        payload["board_mode"] = board_mode_name(calibration.board_mode);
        payload["assigned_left"] = id_or_null(calibration.assigned_left);
        payload["assigned_right"] = id_or_null(calibration.assigned_right);
        payload["balance_multiplier"] =
            Json::array({calibration.balance_multiplier[0], calibration.balance_multiplier[1]});
        payload["stance_width_mm"] = number_or_null(calibration.stance_width_mm);

        std::error_code error;
        // The path itself is examined without following a link. Only "no such file" counts as
        // nothing there; any other error stops the save.
        const fs::file_status status = fs::symlink_status(file, error);
        if (error && error != std::errc::no_such_file_or_directory)
            throw std::system_error(error, file.string());
        if (fs::exists(status)) {
            // Whatever stands there now is read first; a file that cannot be read stops the save,
            // since writing over it could lose what the golfer keeps in it.
            const std::string text = read_text_file(file.string());
            std::optional<Json> existing;
            // Only a parse error is caught here, which leaves existing empty and sends the file
            // aside. A read failure above throws straight to the outer catch instead.
            try {
                existing = parse_json(text);
            } catch (const JsonParseError&) {
            }
            if (existing && existing->is_object()) {
                // host_bt_mac is the only member carried over; any other extra member of the old
                // file is dropped.
                if (const Json* mac = find_member(*existing, "host_bt_mac")) payload["host_bt_mac"] = *mac;
            } else {
                // The unparsable file is moved rather than overwritten, and the console line names
                // where it now lives.
                const fs::path kept = history_file::set_aside(file);
                console("[!] Balance calibration file could not be read; kept as " + kept.string());
            }
        }

        atomic_write_json(file, payload);
        console("[+] Saved balance calibration to " + file.string());
        return true;
    } catch (...) {
        console("[!] Could not save calibration: " + error_text(std::current_exception()));
        return false;
    }
}

} // namespace twk
