/*
 * Hands pages the active session's shots, each either the stored record itself or an aim-corrected
 * copy cached by index. refresh empties the cache whenever the sessions' revision, the active
 * session, the aim offset or the shots array's address moved.
 */
#include "ui/display_shots.h"

#include "records/shot_record.h"

namespace twk::ui {

void DisplayShots::refresh() {
    const Json& shots = store_.session_shots();
    const unsigned long long revision = store_.sessions().revision();
    const size_t active = store_.active_session_index();
    const double offset = aim_.aim_offset_deg();
    if (revision != revision_ || active != active_ || offset != offset_ || &shots != shots_) {
        views_.clear();
        revision_ = revision;
        active_ = active;
        offset_ = offset;
    }
    // The address is stored on every call, so size() and at() read the array found on the latest
    // refresh.
    shots_ = &shots;
}

size_t DisplayShots::size() const {
    return shots_ != nullptr && shots_->is_array() ? shots_->size() : 0;
}

const Json& DisplayShots::at(size_t index) {
    const Json& stored = (*shots_)[index];
    // With no offset and a record whose us_section is found, the stored record serves as its own
    // view: nothing is copied or cached.
    if (offset_ == 0.0 && stored.is_object() && us_section(stored) != nullptr) return stored;
    if (const auto found = views_.find(index); found != views_.end()) return found->second;
    ++copies_;
    return views_.emplace(index, aim_.aim_corrected(stored)).first->second;
}

const Json* DisplayShots::current() {
    const int selected = store_.selected_shot_index();
    if (selected < 0 || static_cast<size_t>(selected) >= size()) return nullptr;
    return &at(static_cast<size_t>(selected));
}

} // namespace twk::ui
