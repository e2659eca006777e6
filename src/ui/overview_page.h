#pragma once

#include "analytics/shot_list.h"
#include "analytics/strike.h"
#include "analytics/strike_estimate.h"
#include "ui/shell.h"

#include <optional>

namespace twk::ui {

// The shot overview, the page the window opens on: the current shot's headline numbers, the
// club's carry dispersion, the shot's shape, the club delivery with the strike drawn on the
// club face, and, when the window is tall enough, the session's averages and trends. Without
// a current shot it invites the golfer to hit one.
Page overview_page();
void draw_overview_viewport(PageContext& page);

// The club face a page drew last, where a click marks the strike, and the link that clears a
// mark.
struct ContactFaceHits {
    std::optional<Rect> face;
    std::optional<FaceGeometry> geometry;
    std::optional<Rect> clear;
};

// Draws the club face centred near (cx, cy), kept between the two limits, with the golfer's
// marks of the same club and the current shot's strike: reported or marked as a dot, else the
// estimate from earlier marks as a ring. Returns the estimate when one was drawn. With
// register_face the face's rectangle and geometry become the click target for marks.
// face_bottom, when given, receives the lowest pixel row of the drawn face.
std::optional<StrikeEstimate> draw_contact_face(Canvas& canvas, Shell& shell, double cx, double cy,
                                                double size, double left_limit, double right_limit,
                                                bool register_face = true, double* face_bottom = nullptr);

// A click on the registered face marks where the golfer felt the strike; a click on "clear
// mark" removes it. True when the click was the face's.
bool handle_face_click(Shell& shell, double x, double y);

// Every shot of every session; the active session's shots when there are none.
ShotRefs all_shots(Shell& shell);

} // namespace twk::ui
