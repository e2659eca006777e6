/*
 * Draws the studio's impact-location panel and builds the estimate line shown under the club face.
 * draw_contact_panel reads the current shot from the shell and its contact location, then lays out
 * from top to bottom: a header with a badge, a status line, the club face sized to the room that
 * is left, an estimate line when draw_contact_face returns one, and a footer. Fonts and padding
 * scale with the panel's size. The panel's ContactFaceHits "clear mark" rect is reset on every
 * draw and set again only when that link is drawn.
 */
#include "ui/contact_panel.h"

#include "analytics/strike.h"
#include "ui/fonts.h"
#include "ui/number_text.h"
#include "ui/overview_page.h"
#include "ui/shell.h"
#include "ui/tokens.h"

#include <algorithm>
#include <cmath>

namespace twk::ui {

namespace {

// One axis of the estimate: "centre" within 0.05 mm of the sweet spot, else "2 mm heel".
std::string estimate_axis(double mm, const char* positive, const char* negative) {
    // A non-finite reading prints a dash instead of a distance.
    if (!std::isfinite(mm)) return "\u2014";
    // Without this, a near-zero offset would print as a zero distance on one side.
    if (std::abs(mm) < 0.05) return "centre";
    // The magnitude is printed and the sign picks the word: with "heel"/"toe", -2 mm reads toe.
    return fixed(std::abs(mm), 0) + " mm " + (mm > 0 ? positive : negative);
}

} // namespace

std::string estimate_line(const StrikeEstimate& estimate) {
    // With basis "none" the estimate has no offsets to print, so the line states where the ring
    // sits.
    if (estimate.basis == "none") return estimate.label() + " \u00b7 ring at the sweet spot";
    return estimate.label() + " \u00b7 " + estimate_axis(estimate.horizontal_mm, "heel", "toe") + " / " +
           estimate_axis(estimate.vertical_mm, "high", "low");
}

void draw_contact_panel(Canvas& canvas, Shell& shell, double x0, double y0, double x1, double y1) {
    ContactFaceHits& hits = shell.hits<ContactFaceHits>();
    hits.clear.reset();
    const double width = x1 - x0, height = y1 - y0;
    // The scale is the smaller of the width and height ratios, clamped to 0.85–1.25. For a 416×350
    // panel: 416/520 = 0.8 and 350/350 = 1.0, so min gives 0.8, raised to 0.85; p is then max(12,
    // int(13.6)) = 13.
    const double k = std::max(0.85, std::min({1.25, width / 520, height / 350}));
    const double p = std::max(12, static_cast<int>(16 * k));
    // Sizes are truncated to whole points, with floors of 7, 8 and 9 so small panels stay legible.
    const Font small{ui_font(), static_cast<double>(std::max(7, static_cast<int>(9 * k)))};
    const Font body{ui_font(), static_cast<double>(std::max(8, static_cast<int>(10 * k)))};
    const Font bold{ui_font(), static_cast<double>(std::max(9, static_cast<int>(11 * k))), true};
    const double small_h = canvas.line_height(small);
    const double left = x0 + p, right = x1 - p, room = right - left;
    TextMeasure& text = shell.text();

    const Json* current = shell.shots().current();
    const ContactLocation contact = current != nullptr ? contact_location(*current) : ContactLocation{};

    // Header: what the panel is and whose word the location is.
    const double header_y = y0 + p;
    const std::string badge = contact.badge();
    const double badge_w = text.width(canvas, badge, small);
    canvas.text(right, header_y, badge, small, contact.available() ? tokens::TEAL_TEXT : tokens::TEXT_3,
                Anchor::ne);
    // The title gets what the right-aligned badge leaves, minus a 12-pixel gap.
    canvas.text(left, header_y, text.fit(canvas, "IMPACT LOCATION", small, room - badge_w - 12), small,
                tokens::TEXT_3, Anchor::nw);

    // Status line, with the link that takes a mark back.
    const double status_y = header_y + small_h + 6;
    const bool complete = contact.complete();
    // Headline and both axes show when the location is complete or available; otherwise the line
    // asks the golfer to mark the strike.
    const std::string status =
        complete || contact.available()
            ? contact.headline() + " \u2014 " + contact.horizontal_text() + " / " + contact.vertical_text()
            : "Approximate strike \u2014 click the face where you felt it";
    double status_room = room;
    if (contact.source() == "marked") {
        const double link_w = text.width(canvas, "clear mark", small);
        canvas.text(right, status_y, "clear mark", small, tokens::TEAL_TEXT, Anchor::ne);
        // The hit rect pads the link text by 4 pixels sideways and 2 vertically, making it easier
        // to click.
        hits.clear = Rect{right - link_w - 4, status_y - 2, right + 4, status_y + small_h + 2};
        // The status text gives up the link's width plus 16 pixels of gap.
        status_room -= link_w + 16;
    }
    const Font& status_font = complete ? bold : body;
    canvas.text(left, status_y, text.fit(canvas, status, status_font, status_room), status_font,
                complete ? tokens::TEXT : tokens::TEXT_2, Anchor::nw);
    // Taking the taller of the two line heights keeps the face clear of the link when the status
    // font is smaller.
    const double status_bottom = status_y + std::max(canvas.line_height(status_font), small_h);

    // The face fills what is left between the status and the footer, its opaque band starting
    // just under the status.
    const double footer_y = y1 - p - small_h;
    const double face_line = status_bottom + 8;
    // Room for the face also leaves a 6-pixel gap and one small line plus 4 pixels for the
    // estimate line.
    const double face_room = footer_y - face_line - 6 - (small_h + 4);
    // Dividing by the band's share of size makes the opaque band fill the room; the width cap
    // keeps a 220:290 ratio to the panel's room, and 90 is the smallest face drawn.
    const double size =
        std::max(90.0, std::min(face_room / (FACE_OPAQUE_BOTTOM - FACE_OPAQUE_TOP), room * 220 / 290));
    // Placing top this far above face_line makes the opaque band start exactly at face_line.
    const double top = face_line - FACE_OPAQUE_TOP * size;
    double face_bottom = top + FACE_OPAQUE_BOTTOM * size;
    const std::optional<StrikeEstimate> guess = draw_contact_face(
        canvas, shell, (x0 + x1) / 2, top + size / 2, size, left, right, true, &face_bottom);

    if (guess) {
        // Without the artwork the stand-in outline reaches lower than the face's band would:
        // the line then keeps to the room above the footer.
        const double line_y = std::min(face_bottom + 6, footer_y - small_h - 4);
        canvas.text((x0 + x1) / 2, line_y, text.fit(canvas, estimate_line(*guess), small, room), small,
                    tokens::TEAL_TEXT, Anchor::n);
    }
    canvas.text(left, footer_y, text.fit(canvas, "Nova measures ball flight, not face contact", small, room),
                small, tokens::TEXT_3, Anchor::nw);
}

} // namespace twk::ui
