/*
 * Caches two results, each keyed by the session list's revision: the flat list of shot pointers
 * and the Index. The Index key also carries the golfer's hand, so a change to either recomputes
 * it. The snapshot step reads the dated series first and records only when the shot count has
 * moved since the last point.
 */
#include "shots/player_index.h"

#include "analytics/index_history.h"
#include "core/text.h"

namespace twk {

PlayerIndex::PlayerIndex(const SessionList& sessions, const EquipmentState& equipment,
                         std::filesystem::path history_path, std::filesystem::path table_path)
    : sessions_(sessions), equipment_(equipment), history_path_(std::move(history_path)),
      table_path_(std::move(table_path)) {}

const ShotRefs& PlayerIndex::all_shots() {
    // Handedness is always false in this key because the shot list does not depend on it, so only
    // a new revision rebuilds the list.
    const Key key{sessions_.revision(), false};
    if (key == shots_key_) return shots_;
    shots_.clear();
    for (size_t i = 0; i < sessions_.size(); ++i) {
        const Json* list = find_member(sessions_[i], "shots");
        if (list == nullptr || !list->is_array()) continue;
        for (const Json& shot : *list)
            shots_.push_back(&shot);
    }
    shots_key_ = key;
    return shots_;
}

const IndexResult& PlayerIndex::current() {
    const Key key{sessions_.revision(), equipment_.is_left_handed};
    if (!index_ || !(key == index_key_)) {
        // The old result is dropped before the computation, so a throw leaves no stale Index
        // behind and the next call tries again.
        index_.reset();
        index_ = player_tarnwick_index(all_shots(), equipment_.is_left_handed, table_path_);
        index_key_ = key;
    }
    return *index_;
}

void PlayerIndex::record_index_snapshot() {
    try {
        const size_t count = all_shots().size();
        // The series holds one point per shot count: the same count again records nothing,
        // so the Index is not worked out for it either.
        const std::vector<Json> series = index_history::load(history_path_);
        if (!series.empty()) {
            const Json* last = find_member(series.back(), "shot_count");
            if (last != nullptr && last->is_number_unsigned() && last->get<size_t>() == count) return;
        }
        index_history::record(current(), count, history_path_, clock());
    } catch (const std::exception& error) {
        console(std::string("[!] Index history not recorded: ") + error.what());
    }
}

} // namespace twk
