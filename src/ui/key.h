#pragma once

#include <string>
#include <string_view>

namespace twk::ui {

// The keys the window tells apart by meaning; every other key is matched by what it types.
enum class Key {
    character, // a key that types: see KeyPress::character
    escape,
    enter,
    keypad_enter,
    tab,
    backspace,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    other, // a named key of no meaning here (arrows, F13 ...)
};

struct KeyPress {
    Key key = Key::character;
    std::string character; // what the key typed, possibly nothing
};

// The function key's number (F1 is 1), or 0 for any other key.
int function_key_number(Key key);

// A key by the name the window system gives it ("Escape", "Return", "KP_Enter", "Tab",
// "BackSpace", "F1" ... "F12"; an empty name for a key that types character).
KeyPress key_named(std::string_view name, std::string character = "");

} // namespace twk::ui
