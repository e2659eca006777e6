#pragma once

#include "analytics/shot_list.h"
#include "core/json.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace twk {

// The launch monitor measures the ball, not where it met the face. The program says where the
// strike was only when the device reported it or the golfer marked it; anything else is an
// estimate and is labelled so. Face coordinates are millimetres from the sweet spot, heel and
// high positive; handedness changes only the drawing.

// Fractions of the drawn face image's side length.
inline constexpr double FACE_SWEET_DX = 87.0 / 440.0;
inline constexpr double FACE_SWEET_DY = 80.0 / 440.0;
inline constexpr double FACE_PX_PER_MM = 0.011451048951048952;
inline constexpr double FACE_MAX_H_MM = 24.0;
inline constexpr double FACE_MAX_V_MM = 16.0;
inline constexpr double FACE_OPAQUE_TOP = 8.0 / 440.0;
inline constexpr double FACE_OPAQUE_BOTTOM = 0.6;
inline constexpr size_t MIN_CONTEXT_SHOTS = 3;

class ContactLocation {
public:
    ContactLocation() = default;
    ContactLocation(std::optional<double> horizontal_mm, std::optional<double> vertical_mm,
                    std::optional<std::string> source)
        : horizontal_mm_(horizontal_mm), vertical_mm_(vertical_mm), source_(std::move(source)) {}

    const std::optional<double>& horizontal_mm() const { return horizontal_mm_; }
    const std::optional<double>& vertical_mm() const { return vertical_mm_; }
    const std::optional<std::string>& source() const { return source_; } // "reported" or "marked"

    bool complete() const { return horizontal_mm_ && vertical_mm_; }
    bool available() const { return horizontal_mm_ || vertical_mm_; }
    std::string badge() const;
    std::string horizontal_text() const;
    std::string vertical_text() const;
    std::string headline() const;
    std::string detail() const;

private:
    std::optional<double> horizontal_mm_;
    std::optional<double> vertical_mm_;
    std::optional<std::string> source_;
};

// A location the device reported (at the top level, else inside open_golf_coach), else the
// golfer's complete mark, else nothing. A reported location always outranks a mark.
ContactLocation contact_location(const Json& shot);

// Where the face image is drawn, in pixels.
struct FaceGeometry {
    double cx = 0.0;
    double cy = 0.0;
    double size = 0.0;
    bool left_handed = false;

    std::pair<double, double> sweet_spot() const;
    double px_per_mm() const;
    std::pair<double, double> mm_to_px(double horizontal_mm, double vertical_mm) const;
    // Nothing for a point off the playable face.
    std::optional<std::pair<double, double>> px_to_mm(double px, double py) const;
};

// Twice the value rounded half to even, then halved: 0.25 gives 0.0 and 0.75 gives 1.0.
double round_to_half_mm(double value);

// Stores the golfer's mark on the shot (replacing an earlier one), each coordinate rounded to
// 0.5 mm and stamped with the local time. Returns whether the shot changed; the caller then
// saves the session history. A shot that is not a map, or a coordinate that is not finite,
// marks nothing.
bool mark_contact(Json& shot, double horizontal_mm, double vertical_mm);
Json marked_contact_record(double horizontal_mm, double vertical_mm, const std::string& marked_at);
// Removes the mark; returns whether there was one (and so whether to save).
bool clear_contact_mark(Json& shot);

// The one-line strike text of the overview pages and the theme colour role to draw it in.
struct StrikeSummary {
    std::string headline;
    std::string detail;
    std::string colour_role; // "TEXT_2" or "TEXT_3"
};
StrikeSummary summarize_strike(const Json* shot);

// The shot's launch, spin and ball speed against the median of the same club's gated shots in
// the list (needs three peers).
struct FlightContextRow {
    std::string label;
    std::string unit;
    std::optional<double> value;
    std::optional<double> median;
    size_t count = 0;
    std::optional<double> delta;
};
std::vector<FlightContextRow> flight_context(const Json& shot, ShotSpan session_shots);

// The median of the values (the mean of the middle two for an even count); nothing when empty.
std::optional<double> median_of(std::vector<double> values);

} // namespace twk
