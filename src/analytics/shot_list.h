#pragma once

#include "core/json.h"

#include <span>
#include <vector>

namespace twk {

// The analytics read shots where they are stored and never copy or change them: a list of
// shots is a list of pointers into the caller's records, which must outlive it.
using ShotRefs = std::vector<const Json*>;
using ShotSpan = std::span<const Json* const>;

ShotRefs shot_refs(const std::vector<Json>& shots);
// The elements of a JSON array (anything else gives no shots).
ShotRefs shot_refs(const Json& shot_array);

} // namespace twk
