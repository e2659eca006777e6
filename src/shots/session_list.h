#pragma once

#include "core/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace twk {

// The sessions in creation order. Each session keeps the text it was last written as, so a
// save re-serialises only the sessions that changed since: with years of shots the file is
// large, and every shot rewrites it. Reading is free; edit() is the only way to change a
// session and marks it changed. A reference from edit() must not be kept past the next save.
class SessionList {
public:
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Json& operator[](size_t index) const { return entries_[index].session; }
    const Json& back() const { return entries_.back().session; }

    Json& edit(size_t index);
    void push_back(Json session);
    void erase(size_t index);
    void assign(std::vector<Json> sessions);
    std::vector<Json> take_all();

    // The sessions as the members of a list nested at the given depth of an indented document
    // (without the brackets), as pieces of text that stay valid until the next change.
    void member_pieces(std::vector<std::string_view>& pieces, int indent, int depth) const;

    // Grows with every change to any session, so readers can cache what they derive.
    unsigned long long revision() const { return revision_; }

private:
    struct Entry {
        Json session;
        mutable std::string text;
        mutable bool text_valid = false;
    };
    std::vector<Entry> entries_;
    unsigned long long revision_ = 0;
    mutable std::string first_separator_;
    mutable std::string separator_;
};

} // namespace twk
