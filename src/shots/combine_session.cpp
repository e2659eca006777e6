/*
 * Holds the range combine run in progress and scores it against the active session's shots.
 * apply_range_combine sets or clears the run and tells the host. combine_result scores the run on
 * demand. record_combine_run writes a complete result to the history file. The stored run JSON is
 * the state these calls share.
 */
#include "shots/combine_session.h"

#include "analytics/shot_list.h"
#include "core/text.h"
#include "records/shot_record.h"

namespace twk {

CombineSession::CombineSession(SessionStore& store, const EquipmentState& equipment, Host& host,
                               std::filesystem::path history_path, std::filesystem::path table_path)
    : store_(store), equipment_(equipment), host_(host), history_path_(std::move(history_path)),
      table_path_(std::move(table_path)) {}

void CombineSession::apply_range_combine(const Json& run) {
    std::string notice = "Combine ended";
    if (run.is_null()) {
        run_.reset();
    } else {
        const Json* stations = find_member(run, "stations");
        // A non-null run without a non-empty stations array returns before any notice or redraw,
        // so the current run stays as it was.
        if (stations == nullptr || !stations->is_array() || stations->empty()) return;
        run_ = run;
        // A first station that is not an object gives an empty club name in the notice instead of
        // failing.
        const std::string first = (*stations)[0].is_object() ? member_text((*stations)[0], "club") : "";
        notice = "Combine started \u2014 " + first + " first, " + std::to_string(combine::SHOTS_PER_STATION) +
                 " swings per station";
    }
    host_.notify(notice, 2000);
    host_.redraw();
}

std::optional<combine::RunResult> CombineSession::combine_result() {
    if (!run_) return std::nullopt;
    return combine::score(combine::stations_of(*run_), shot_refs(store_.session_shots()),
                          equipment_.is_left_handed, table_path_);
}

void CombineSession::record_combine_run() {
    try {
        const auto result = combine_result();
        if (!result || result->status != combine::Status::complete) return;
        // run_ surely holds a value here, because combine_result returns nothing without one.
        combine::record(*result, member_text(*run_, "session_id"), history_path_, clock());
    } catch (const std::exception& error) {
        console(std::string("[!] Combine not recorded: ") + error.what());
    }
}

} // namespace twk
