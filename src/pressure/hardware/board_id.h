#pragma once

#include <optional>
#include <string>

namespace twk {

// One board as the system names it: the device path, bytes on Windows (HID paths) and text
// elsewhere (input-device paths). The bytes of a text id are UTF-8; those of a byte id are the
// path exactly as the system gave it.
struct BoardId {
    std::string value;
    bool bytes = false;

    static BoardId text(std::string value) { return BoardId{std::move(value), false}; }
    static BoardId raw(std::string value) { return BoardId{std::move(value), true}; }
    bool operator==(const BoardId&) const = default;
};

// "Board A" and "Board B" stand in for boards the wizard runs on without hardware; nothing and
// an empty id name no board either.
bool is_placeholder_board(const std::optional<BoardId>& id);

// The id as text: empty for nothing; bytes read as Latin-1, one character per byte, so every
// byte value survives a trip through a text file.
std::string board_id_to_text(const std::optional<BoardId>& id);

// The id as the bytes a HID path is opened with. An earlier build stored byte ids in their
// printed form (b'...' with backslash escapes); that form is read back as the bytes it prints.
// Any other text is encoded as Latin-1, "?" for a character outside it.
std::optional<std::string> board_id_to_bytes(const std::optional<BoardId>& id);

} // namespace twk
