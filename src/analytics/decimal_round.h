#pragma once

namespace twk {

// Rounds to a number of decimals by the value's exact binary form, ties to even: 0.25 gives 0.2
// and 2.675 gives 2.67 (it is stored a little below 2.675). The displayed Index and its stored
// history agree on every digit because both round this way.
double round_decimals(double value, int decimals);

} // namespace twk
