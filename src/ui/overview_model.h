#pragma once

#include "core/json.h"
#include "records/shot_record.h"
#include "ui/shot_values.h"

#include <cstddef>
#include <string>
#include <vector>

namespace twk::ui {
class DisplayShots;
}

// What the shot overview shows, worked out from the shots before anything is drawn: the
// numbers of each shot, the club's shots, their spread and trends, and the texts they read as.
namespace twk::ui::overview {

// The numbers the page reads from a shot. Anything missing reads 0.
ShotNumbers shot_numbers(const Json& shot);

// The current shot's numbers: the values the redraw derived, with the horizontal launch read
// from the shot record itself.
ShotNumbers current_numbers(const Json& shot, const ShotValues& values);

// "0.0" within 0.12 of zero, else the size with one decimal and R or L: "3.4L".
std::string side_text(double value);
// "0.0°" below 0.05 in size, else "2.3° R" or "2.3° L".
std::string hla_text(double degrees);

enum class Bucket { draw, straight, fade };
Bucket shape_bucket(double curve);
const char* bucket_name(Bucket bucket);
// "Right → Left", "Left → Right" or "Minimal curve".
std::string direction_text(double curve);
// "4.2 yds R", "4.2 yds L", or without a side within 0.12 of zero.
std::string movement_text(double curve);

// The one-line reading of the club delivery above the path-and-face table.
std::string delivery_takeaway(const ShotValues& values);
// A table value: "2.1° in→out" and the like, or "not measured".
std::string path_text(double path, bool known);
std::string face_text(double angle, bool known);
std::string axis_text(double axis);

// One shot of the club the page is about: its place in the active session and its numbers.
struct ClubShot {
    size_t index = 0;
    ShotNumbers numbers;
};

// The club the page is about: the current shot's club, else the club the next shot will get.
std::string page_club(const Json* current_shot, const std::string& current_club);

// The active session's shots of that club that are not excluded; when there are none, every
// shot that is not excluded. The current shot (at `selected`) carries the current numbers.
// `out` is reused from draw to draw so a redraw allocates nothing for it.
void collect_club_shots(DisplayShots& shots, const Json& stored_shots, const std::string& club, int selected,
                        const ShotNumbers& current, std::vector<ClubShot>& out);

// The population standard deviation; 0 for fewer than two values.
double mean_of(const std::vector<double>& values);
double deviation_of(const std::vector<double>& values);

// The carry-landing pattern of the club's shots that carried.
struct Dispersion {
    double mean_carry = 0.0;
    double mean_offline = 0.0;
    double carry_half = 0.0; // half-axes of the 90 % ellipse
    double lateral_half = 0.0;
    double cmin = 0.0; // carry scale
    double cmax = 0.0;
    double omax = 0.0; // lateral scale, either side of the target
};
// The radius of a 90 % region of a two-dimensional normal distribution, in deviations.
double confidence_k();
Dispersion dispersion_of(const std::vector<double>& carries, const std::vector<double>& offlines);

// Counts of the club's shots that carried, by shape.
struct ShapeMix {
    int draw = 0;
    int straight = 0;
    int fade = 0;
    int total() const { return draw + straight + fade; }
    int count(Bucket bucket) const;
};
// round(100 × count / total), ties to even.
int mix_percent(int count, int total);

// "Avg 12.3 yds" and "SD 3.2 yds" for a row of the session trends.
std::string spread_text(const std::vector<double>& values, const char* unit, int decimals);

} // namespace twk::ui::overview
