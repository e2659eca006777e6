#pragma once

#include <string>

namespace twk::ui {

// A number with a fixed count of decimals ("%.*f"), "—" when it is not finite. Absurd device
// values are written out in full; fitting them to their space is the caller's business.
std::string fixed(double value, int decimals);

} // namespace twk::ui
