/*
 * Maps window-system key names to Key values, and gets function-key numbers from the order of the
 * enum.
 */
#include "ui/key.h"

#include <array>
#include <utility>

namespace twk::ui {

int function_key_number(Key key) {
    // Relies on f1 to f12 being consecutive in Key, so f3 gives 3. Character (before f1) and other
    // (after f12) fall outside 1 to 12 and give 0.
    const int n = static_cast<int>(key) - static_cast<int>(Key::f1) + 1;
    return n >= 1 && n <= 12 ? n : 0;
}

KeyPress key_named(std::string_view name, std::string character) {
    static constexpr std::array<std::pair<std::string_view, Key>, 17> names = {{
        {"Escape", Key::escape},
        {"Return", Key::enter},
        {"KP_Enter", Key::keypad_enter},
        {"Tab", Key::tab},
        {"BackSpace", Key::backspace},
        {"F1", Key::f1},
        {"F2", Key::f2},
        {"F3", Key::f3},
        {"F4", Key::f4},
        {"F5", Key::f5},
        {"F6", Key::f6},
        {"F7", Key::f7},
        {"F8", Key::f8},
        {"F9", Key::f9},
        {"F10", Key::f10},
        {"F11", Key::f11},
        {"F12", Key::f12},
    }};
    // An empty name means a typing key. Names must match exactly, any unknown name becomes other,
    // and the typed character is kept in every case.
    if (name.empty()) return KeyPress{Key::character, std::move(character)};
    for (const auto& [text, key] : names) {
        if (text == name) return KeyPress{key, std::move(character)};
    }
    return KeyPress{Key::other, std::move(character)};
}

} // namespace twk::ui
