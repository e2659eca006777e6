#include "pressure/hardware/board_id.h"
#include "pressure/hardware/device_path.h"

#include <gtest/gtest.h>
#include <random>

namespace twk {
namespace {

TEST(BoardId, PlaceholdersNameNoBoard) {
    const std::vector<std::pair<std::optional<BoardId>, bool>> cases = {
        {std::nullopt, true},
        {BoardId::text(""), true},
        {BoardId::raw(""), true},
        {BoardId::text("Board A"), true},
        {BoardId::raw("Board B"), true},
        {BoardId::text("Board C"), false},
        {BoardId::text("board a"), false},
        {BoardId::text("/dev/input/event5"), false},
        {BoardId::raw("\\\\?\\hid#vid_057e&pid_0306"), false},
    };
    for (const auto& [id, placeholder] : cases)
        EXPECT_EQ(is_placeholder_board(id), placeholder) << (id ? id->value : "(none)");
}

TEST(BoardId, BytesBecomeTextOneCharacterPerByte) {
    EXPECT_EQ(board_id_to_text(std::nullopt), "");
    EXPECT_EQ(board_id_to_text(BoardId::text("/dev/input/event5")), "/dev/input/event5");
    // 0xE9 and 0x80 are not UTF-8 on their own; as Latin-1 they are U+00E9 and U+0080.
    EXPECT_EQ(board_id_to_text(BoardId::raw(std::string("hid\xe9\x80\x00x", 7))),
              std::string("hid\xc3\xa9\xc2\x80\x00x", 9));
}

TEST(BoardId, EveryByteSurvivesTheTripThroughText) {
    std::string every_byte;
    for (int value = 0; value < 256; ++value)
        every_byte.push_back(static_cast<char>(value));
    const std::string text = board_id_to_text(BoardId::raw(every_byte));
    EXPECT_EQ(board_id_to_bytes(BoardId::text(text)), every_byte);
}

TEST(BoardId, PrintedByteStringsAreReadBackAsTheirBytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(b'\\\\?\\hid#vid_057e&pid_0306#8&1a2b')", R"(\\?\hid#vid_057e&pid_0306#8&1a2b)"},
        {R"(b"it's")", "it's"},
        {R"(b'\'\"')", "'\""},
        {R"(b'\x00\xff\x7F')", std::string("\x00\xff\x7f", 3)},
        {R"(b'\n\r\t\a\b\f\v')", "\n\r\t\a\b\f\v"},
        {R"(b'\101\0\377\1234')", std::string("A\0\xff\x53\x34", 5)},
        {R"(b'\q')", "\\q"},
        {"b''", ""},
    };
    for (const auto& [printed, bytes] : cases)
        EXPECT_EQ(board_id_to_bytes(BoardId::text(printed)), bytes) << printed;
}

TEST(BoardId, AnythingElseIsEncodedAsLatin1) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/hidraw3", "/dev/hidraw3"},
        {R"(b'\x4')", R"(b'\x4')"}, // a \x escape needs two hex digits
        {R"(b'\xg0')", R"(b'\xg0')"},
        {R"(b'abc\')", R"(b'abc\')"}, // the closing quote is escaped: never closed
        {R"(b'a'b')", R"(b'a'b')"},   // a bare quote inside ends it early
        {R"(b'\400')", R"(b'\400')"}, // no byte above \377
        {R"(b'abc")", R"(b'abc")"},   // the quotes differ
        {"b'", "b'"},
        {"B'abc'", "B'abc'"},
        {"b'line\nbreak'", "b'line\nbreak'"},
        {"b'\xc3\xa9'", "b'\xe9'"},                // é is outside what a printed byte string holds
        {"\xce\xa9 path \xc3\xa9", "? path \xe9"}, // Ω has no Latin-1 byte
        {"bad \xff utf8", "bad ? utf8"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(board_id_to_bytes(BoardId::text(text)), bytes) << text;
    EXPECT_EQ(board_id_to_bytes(std::nullopt), std::nullopt);
    EXPECT_EQ(board_id_to_bytes(BoardId::raw(R"(b'\x41')")), R"(b'\x41')");
}

// Whatever path the system gives, its printed byte form reads back as the same bytes.
TEST(BoardId, AnyPrintedPathReadsBackExactly) {
    std::mt19937 random(19);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 500; ++round) {
        std::string path;
        for (int i = length(random); i > 0; --i)
            path.push_back(static_cast<char>(byte(random)));
        const std::string printed = quoted_device_path(path, true);
        EXPECT_EQ(board_id_to_bytes(BoardId::text(printed)), path) << printed;
    }
}

} // namespace
} // namespace twk
