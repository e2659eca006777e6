#pragma once

#include "analytics/shot_list.h"

#include <string>
#include <string_view>
#include <vector>

namespace twk {

// Everything the Index and its gate read from one shot, read in one visit to the record. The
// Index walks the whole history on every read; visiting each record once instead of once per
// attribute is what keeps that affordable. A value that is missing or not a finite number is
// NaN here and is never used.
struct IndexShot {
    const Json* shot = nullptr;
    std::string_view club;       // the grouping key: the club name, or "Unknown"
    bool measurable = false;     // passes the gate's structural pass
    double ball_speed = 0.0;     // mph, > 0 when measurable
    double spin = 0.0;           // top-level total spin, > 0 when measurable
    double launch = 0.0;         // top-level vertical launch angle
    double axis = 0.0;           // top-level spin axis
    double carry = 0.0;          // the gate's carry with its fallbacks, > 0
    double imperial_carry = 0.0; // the imperial carry alone, > 0
};

// The reader behind club_key and the gate; the string views point into the record.
IndexShot read_index_shot(const Json& shot);

struct IndexClub {
    std::string club;
    std::vector<IndexShot> shots; // gated, in input order
};
using IndexClubs = std::vector<IndexClub>;

// Each club's own shots through the gate, clubs in the order they first occur; clubs left
// without a shot are dropped.
IndexClubs gated_index_clubs(ShotSpan shots);

// Keeps the shots that pass the gate over exactly this list, in order.
std::vector<IndexShot> gate_index_shots(std::vector<IndexShot> shots);

} // namespace twk
