#pragma once

// What the three equipment editors share: the dimmed window with the shadowed box they sit
// in, typed text boxes, buttons, and the typing rules (whole characters, a length limit).
#include "core/notices.h"
#include "ui/canvas.h"
#include "ui/fonts.h"
#include "ui/hit_rects.h"
#include "ui/key.h"
#include "ui/text_measure.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace twk::ui::dialog {

inline constexpr const char* DIM = "#04060A";
inline constexpr const char* SHADOW = "#020305";
inline constexpr const char* DARK_TEXT = "#08090C";
inline constexpr const char* CHIP_TEXT = "#A0A7B8";
inline constexpr const char* FIELD_LINE = "#282F42";
inline constexpr const char* FIELD_HINT = "#485065";
inline constexpr const char* CANCEL_LINE = "#323B50";
inline constexpr const char* CURSOR = " |";

inline std::string role(theme::Role role) {
    return theme::color(role);
}

// The width of the club-spec editor and the auto-fill dialog: a share of the window, kept
// between a width the fields need and one that stops growing on a large screen.
inline double editor_width(int window_w) {
    return std::min(640, std::max(520, static_cast<int>(window_w * 0.54)));
}

// Dims the whole window, drops a shadow and draws the box centred in the window; returns the
// box, which is also the area a click may land in without closing the dialog.
inline Rect draw_frame(Canvas& canvas, double box_w, double box_h) {
    const double w = canvas.width();
    const double h = canvas.height();
    canvas.rectangle(0, 0, w, h, Shape{DIM, "", 1.0, {}, Stipple::gray75});
    const double left = std::floor((w - box_w) / 2);
    const double top = std::floor((h - box_h) / 2);
    const Rect box{left, top, left + box_w, top + box_h};
    canvas.rectangle(box.x1 + 6, box.y1 + 6, box.x2 + 6, box.y2 + 6, SHADOW);
    canvas.rectangle(box.x1, box.y1, box.x2, box.y2, role(theme::Role::SURFACE),
                     role(theme::Role::ACCENT_TEXT), 2.0);
    return box;
}

// The shown end of a typed text with the cursor mark after it: when the whole text does not
// fit, characters go from the front behind a "…", so the golfer always sees where the next
// character lands.
inline std::string fit_typed_tail(Canvas& canvas, TextMeasure& measure, std::string_view typed,
                                  std::string_view cursor, const Font& font, double room) {
    std::string whole(typed);
    whole += cursor;
    if (measure.width(canvas, whole, font) <= room) return whole;
    // Start of each character, so a cut never splits one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < typed.size(); ++i) {
        if ((static_cast<unsigned char>(typed[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    auto candidate = [&](size_t dropped) {
        std::string shown = "\u2026";
        shown += typed.substr(dropped < starts.size() ? starts[dropped] : typed.size());
        shown += cursor;
        return shown;
    };
    // Fewer characters dropped is wider; find the fewest that fit.
    size_t low = 1;
    size_t high = starts.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (canvas.text_width(candidate(middle), font) <= room)
            high = middle;
        else
            low = middle + 1;
    }
    std::string shown = candidate(low);
    if (canvas.text_width(shown, font) <= room) return shown;
    return measure.fit(canvas, shown, font, room);
}

// How a typed text box shows its text.
struct BoxLook {
    bool focused = false;
    Font typed;              // the text as typed (bold with the cursor when focused)
    std::string typed_color; // its colour
    Font hint;               // what an empty box shows
    std::string hint_color;
    std::string_view hint_text;
    bool hint_has_cursor = false; // an empty focused box shows its hint, cursor included
    Anchor align = Anchor::w;
};

// A box of typed text: the text (with the cursor mark while focused) or its hint when empty,
// fitted to the box. The outline is the caller's: the three editors draw it differently.
inline void draw_typed_text(Canvas& canvas, TextMeasure& measure, const Rect& box, const std::string& typed,
                            const BoxLook& look) {
    const double pad = 10;
    const double room = box.x2 - box.x1 - 2 * pad;
    const double x = look.align == Anchor::center ? (box.x1 + box.x2) / 2 : box.x1 + pad;
    const double y = (box.y1 + box.y2) / 2;
    if (typed.empty() && (!look.focused || look.hint_has_cursor)) {
        canvas.text(x, y, measure.fit(canvas, look.hint_text, look.hint, room), look.hint, look.hint_color,
                    look.align);
        return;
    }
    const std::string shown = look.focused ? fit_typed_tail(canvas, measure, typed, CURSOR, look.typed, room)
                                           : measure.fit(canvas, typed, look.typed, room);
    canvas.text(x, y, shown, look.typed, look.typed_color, look.align);
}

// A button with its label centred and fitted inside it.
inline void draw_button(Canvas& canvas, TextMeasure& measure, const Rect& rect, std::string_view label,
                        const Shape& shape, const Font& font, const std::string& text_color) {
    canvas.rectangle(rect.x1, rect.y1, rect.x2, rect.y2, shape);
    canvas.text((rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2,
                measure.fit(canvas, label, font, rect.x2 - rect.x1 - 8), font, text_color);
}

// A line of text centred in the box's width (less its margins), fitted to it.
inline void draw_centred_line(Canvas& canvas, TextMeasure& measure, const Rect& box, double y,
                              std::string_view text, const Font& font, const std::string& color,
                              double margin = 20) {
    canvas.text((box.x1 + box.x2) / 2, y, measure.fit(canvas, text, font, box.x2 - box.x1 - 2 * margin), font,
                color);
}

// The character a key types, when it is one printable character (any script, "°" too);
// empty otherwise.
inline std::string_view printable(const KeyPress& key) {
    if (key.key != Key::character || key.character.empty()) return {};
    if (character_count(key.character) != 1) return {};
    const auto first = static_cast<unsigned char>(key.character[0]);
    if (first < 0x20 || first == 0x7F) return {};
    if (first == 0xC2 && key.character.size() == 2 && static_cast<unsigned char>(key.character[1]) < 0xA0)
        return {}; // C1 control characters
    return key.character;
}

// Appends what the key types while the field holds fewer than `limit` characters; true when
// the field changed.
inline bool type_into(std::string& field, const KeyPress& key, size_t limit) {
    const std::string_view typed = printable(key);
    if (typed.empty() || character_count(field) >= limit) return false;
    field += typed;
    return true;
}

// Removes the last whole character (all bytes of "°", not just its last one).
inline bool erase_last_character(std::string& field) {
    if (field.empty()) return false;
    size_t end = field.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(field[end]) & 0xC0) == 0x80)
        --end;
    field.erase(end);
    return true;
}

// A notice after an editor stored something. When that save failed, the storage notice stays
// in its place: a "✓ Saved" beside the not-saved banner would tell the golfer two things.
inline void notify_stored(Host& host, const Notices& notices, const std::string& text, int clear_after_ms) {
    if (notices.persistence_error)
        host.notify(DATA_NOT_SAVED_NOTICE, 0);
    else
        host.notify(text, clear_after_ms);
}

} // namespace twk::ui::dialog
