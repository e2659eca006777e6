/*
 * Sets up the session list, history and store over a history file in a temporary folder. Tests
 * append shots through the store, then parse the saved file or read session names back.
 */
#pragma once

#include "core/json.h"
#include "core/user_data.h"
#include "shots/session_store.h"
#include "support/test_support.h"

#include <string>

namespace twk::testing {

// The session components over a history file in a fresh folder.
struct StoreFixture {
    TempDir dir;
    EquipmentState equipment;
    ManualHost host;
    std::filesystem::path path = dir / HISTORY_NAME;
    SessionList sessions;
    // Members initialize in declaration order, so history and store must stay below path and
    // sessions.
    SessionHistory history{path, sessions, equipment, host};
    SessionStore store{sessions, history, equipment, host};

    void add_shots(int count, const std::string& club = "7 Iron") {
        for (int i = 0; i < count; ++i)
            store.append_shot(make_shot(static_cast<int>(store.session_shots().size()) + i * 100, club));
    }
    Json saved() const { return parse_json(read_file(path)); }
    std::string session_name(size_t i) const { return store.sessions()[i]["name"].get<std::string>(); }
};

} // namespace twk::testing
