/*
 * Keeps the sessions together with the text each was last serialised as. Every change bumps the
 * revision, and edit() also drops that entry's cached text. member_pieces serialises only entries
 * whose text is stale. It then hands out views into the cached texts and the shared separators,
 * which the next call or change may invalidate.
 */
#include "shots/session_list.h"

#include <cassert>

namespace twk {

Json& SessionList::edit(size_t index) {
    Entry& entry = entries_.at(index);
    ++revision_;
    entry.text_valid = false;
    entry.text.clear();
    // shrink_to_fit releases the stale text's memory now instead of holding it until the next
    // save.
    entry.text.shrink_to_fit();
    return entry.session;
}

void SessionList::push_back(Json session) {
    ++revision_;
    entries_.push_back(Entry{std::move(session), {}, false});
}

void SessionList::erase(size_t index) {
    ++revision_;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void SessionList::assign(std::vector<Json> sessions) {
    ++revision_;
    entries_.clear();
    entries_.reserve(sessions.size());
    for (auto& session : sessions)
        push_back(std::move(session));
}

std::vector<Json> SessionList::take_all() {
    ++revision_;
    std::vector<Json> sessions;
    sessions.reserve(entries_.size());
    for (auto& entry : entries_)
        sessions.push_back(std::move(entry.session));
    entries_.clear();
    return sessions;
}

void SessionList::member_pieces(std::vector<std::string_view>& pieces, int indent, int depth) const {
    // Both separators are rebuilt on every call. With indent 4 and depth 2, the first separator is
    // a newline and eight spaces, and each later member gets a comma before that.
    first_separator_ = "\n" + std::string(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
    separator_ = "," + first_separator_;
    bool first = true;
    for (const Entry& entry : entries_) {
        if (!entry.text_valid) {
            entry.text.clear();
            append_json(entry.text, entry.session, indent, depth);
            entry.text.shrink_to_fit();
            entry.text_valid = true;
        }
#ifndef NDEBUG
        // Debug builds prove that no session changed behind edit()'s back.
        std::string fresh;
        append_json(fresh, entry.session, indent, depth);
        assert(fresh == entry.text && "a session changed without SessionList::edit");
#endif
        pieces.push_back(first ? first_separator_ : separator_);
        pieces.push_back(entry.text);
        first = false;
    }
}

} // namespace twk
