#pragma once

#include "core/json.h"
#include "shots/aim_calibration.h"
#include "shots/session_store.h"

#include <unordered_map>

namespace twk::ui {

// The active session's shots as every page reads them: aim-corrected views. Correcting a shot
// copies it, so the views are made only when asked for and kept until a session changes, the
// active session changes or the aim offset changes. With no offset a shot whose sections are
// already objects is its own view, and nothing is copied at all.
class DisplayShots {
public:
    DisplayShots(SessionStore& store, const AimCalibration& aim) : store_(store), aim_(aim) {}

    // Called at the start of every redraw: forgets the views when what they came from changed.
    void refresh();

    size_t size() const;
    // The view of the active session's shot at index (which must be below size()).
    const Json& at(size_t index);
    // The view of the current shot, or nullptr when none is selected.
    const Json* current();
    // The stored record of the current shot, or nullptr.
    const Json* current_native() const { return store_.current_shot(); }

    // How many copies were made since the start: benchmarks and tests watch it.
    unsigned long long copies_made() const { return copies_; }

private:
    SessionStore& store_;
    const AimCalibration& aim_;
    unsigned long long revision_ = ~0ull;
    size_t active_ = ~size_t{0};
    double offset_ = 0.0;
    const Json* shots_ = nullptr;
    std::unordered_map<size_t, Json> views_;
    unsigned long long copies_ = 0;
};

} // namespace twk::ui
