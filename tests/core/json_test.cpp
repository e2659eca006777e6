/*
 * Tests the JSON layer. parse_json and dump_json must reproduce the legacy history file byte for
 * byte, keeping NaN, infinities, negative zero, full 64-bit integers and the file's key order.
 * append_float must match a fixture table of float texts exactly. Further tests cover duplicate
 * keys, lone surrogate escapes, error messages with positions, nesting depth, out-of-range
 * numbers, strict output, the typed readers and replace_invalid_utf8.
 */
#include "core/json.h"
#include "core/text.h"
#include "support/test_support.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace twk {
namespace {

// TWK_TEST_FIXTURES is a macro naming the folder that holds the fixture files.
const std::string FIXTURES = TWK_TEST_FIXTURES;

TEST(Json, HistoryWrittenByTheOlderProgramRoundTripsByteForByte) {
    const std::string original = read_text_file(FIXTURES + "/legacy_history.json");
    const Json document = parse_json(original);
    // Dumping with the default indent must give back the same bytes, so spacing, number text and
    // key order all survive a parse.
    EXPECT_EQ(dump_json(document), original);

    const Json& shot = document["sessions"][0]["shots"][0];
    // Non-finite numbers in the file are read as doubles rather than rejected.
    EXPECT_TRUE(std::isnan(shot["total_spin_rpm"].get<double>()));
    EXPECT_EQ(shot["spin_axis_degrees"].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(shot["neg_inf"].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(shot["timestamp_ns"].get<std::int64_t>(), 1765800000123456789LL);
    // Integers keep their full range: the largest unsigned 64-bit value and the smallest signed
    // one both read back exactly.
    EXPECT_EQ(shot["big_int"].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(shot["neg_int"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(shot["device_note"].get<std::string>().substr(0, 5), "Caf\xc3\xa9");
    EXPECT_TRUE(std::signbit(shot["neg_zero"].get<double>()));

    // Key order is the order of the file, not sorted.
    std::vector<std::string> keys;
    // items() walks the members in stored order, which must be the order of the file.
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sessions", "custom_clubs", "bag", "is_left_handed", "balls",
                                              "current_ball"}));
}

TEST(Json, FloatsAreWrittenInTheOlderWritersShortestForm) {
    std::ifstream table(FIXTURES + "/float_texts.txt");
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string hex, expected;
        fields >> hex >> expected;
        // Each fixture line holds a number literal, read here with strtod, and the exact text it
        // must be written as.
        const double value = std::strtod(hex.c_str(), nullptr);
        std::string text;
        append_float(text, value);
        ASSERT_EQ(text, expected) << "for " << hex;
        // And the text reads back as the same double.
        const Json reparsed = parse_json(text);
        // The bytes are compared with memcmp, so the sign of zero must survive the round trip as
        // well as the value.
        ASSERT_EQ(std::memcmp(&value, &reparsed.get_ref<const double&>(), sizeof value), 0) << text;
        ++checked;
    }
    // The count keeps an empty or unopened fixture from passing silently, since a failed ifstream
    // yields no lines.
    EXPECT_GT(checked, 2000);
}

TEST(Json, LoneSurrogateEscapesSurviveARoundTrip) {
    const std::string text = R"(["\ud800", "a\udc00b", "\ud83d\ude00"])";
    // An indent of -1 gives one-line output with a space after each comma; lone surrogate escapes,
    // and the pair, are written back as they came.
    EXPECT_EQ(dump_json(parse_json(text), -1), text);
}

TEST(Json, RepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
    const Json object = parse_json(R"({"a": 1, "b": 2, "a": 3})");
    // The repeated key stays where it first appeared but holds 3, so b still follows a.
    EXPECT_EQ(dump_json(object, -1), R"({"a": 3, "b": 2})");

    // Large objects take another path for the same rule.
    std::string big = "{";
    for (int i = 0; i < 100; ++i)
        big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    big += "\"k5\": \"again\"}";
    const Json parsed = parse_json(big);
    // 101 members with one key repeated leave 100; k5 takes the later string and k0 is still
    // first.
    EXPECT_EQ(parsed.size(), 100u);
    EXPECT_EQ(parsed["k5"], "again");
    EXPECT_EQ(parsed.begin().key(), "k0");
}

TEST(Json, MalformedInputIsRejectedWithAReason) {
    const std::vector<std::string> bad = {
        "",          "{",           "[1, 2",        "{\"a\" 1}",
        "{\"a\": }", "[1,]",        "tru",          "nan",
        "-",         "01",          "1.",           "\"abc",
        "\"\\x\"",   "\"\\u12G4\"", "\"a\tb\"",     "[1] 2",
        "{'a': 1}",  "\"\xff\"",    "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
        "Infinit",   "--1",
    };
    for (const auto& text : bad) {
        // Each text breaks one rule: empty input, unclosed containers, missing or trailing values,
        // bad literals, leading zeros, bad escapes, raw control characters, trailing data, single
        // quotes, ill-formed UTF-8.
        EXPECT_THROW(parse_json(text), JsonParseError) << text;
    }
    try {
        parse_json("{\n  \"a\": 1,\n  \"b\": x\n}");
        FAIL();
    } catch (const JsonParseError& error) {
        // Column 8 counts from 1 after the newline at char 11, and char 19 is the zero-based
        // offset of x.
        EXPECT_STREQ(error.what(), "Expecting value: line 3 column 8 (char 19)");
    }
}

TEST(Json, DeepNestingFailsInsteadOfExhaustingTheStack) {
    // 200000 open brackets must throw a parse error, while 400 levels of nesting must parse.
    const std::string deep(200000, '[');
    EXPECT_THROW(parse_json(deep), JsonParseError);
    std::string fine = std::string(400, '[') + std::string(400, ']');
    EXPECT_NO_THROW(parse_json(fine));
}

TEST(Json, NumbersBeyondSixtyFourBitsAndExponentsBeyondRange) {
    // An integer too wide for 64 bits becomes the nearest double.
    EXPECT_DOUBLE_EQ(parse_json("123456789012345678901234567890").get<double>(), 1.2345678901234568e29);
    EXPECT_EQ(parse_json("1e400").get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse_json("-1e400").get<double>(), -std::numeric_limits<double>::infinity());
    // Overflowing exponents give infinity of the matching sign and an underflowing one gives zero,
    // rather than an error.
    EXPECT_EQ(parse_json("1e-400").get<double>(), 0.0);
}

TEST(Json, StrictOutputForBrowsersHasNoNonFiniteTokens) {
    const Json value = parse_json(R"({"a": NaN, "b": [Infinity, 1.5], "c": "\u00e9"})");
    EXPECT_EQ(dump_json_strict(value), R"({"a": null, "b": [null, 1.5], "c": "\u00e9"})");
}

TEST(Json, DefensiveReadersTellTypesApart) {
    const Json doc = parse_json(R"({"n": 1.5, "i": 3, "s": "x", "t": true, "z": null})");
    EXPECT_EQ(as_number(doc["n"]), 1.5);
    EXPECT_EQ(as_number(doc["i"]), 3.0);
    // as_number accepts integers and floats but gives an empty result for bool, string and null.
    EXPECT_FALSE(as_number(doc["t"]));
    EXPECT_FALSE(as_number(doc["s"]));
    EXPECT_FALSE(as_number(doc["z"]));
    EXPECT_EQ(as_string(doc["s"]), "x");
    EXPECT_EQ(as_bool(doc["t"]), true);
    // find_member gives nullptr both for a missing key and for a value that is not an object.
    EXPECT_EQ(find_member(doc, "missing"), nullptr);
    EXPECT_EQ(find_member(Json::array(), "n"), nullptr);
}

// Bytes that arrive as a request body are repaired before they are parsed, one U+FFFD for each
// maximal ill-formed subpart, as browsers and Python read them.
TEST(Json, InvalidUtf8IsReplacedSoTheTextStillParses) {
    // U+FFFD in UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string bytes;
        std::string repaired;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9 \xF0\x9F\x98\x80"}, // well-formed stays
        {"a\xFF"
         "b",
         "a" + fffd + "b"}, // a stray byte
        {"\xE2\x82", fffd}, // cut short at the end
        {"\xE2\x82"
         "A",
         fffd + "A"}, // cut short: one for both
        {"\xF0\x9F\x98", fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd}, // a surrogate
        {"\xC0\xAF", fffd + fffd},            // overlong
        {"\xE0\x80\x80", fffd + fffd + fffd},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // past U+10FFFF
        {"\x80\x80", fffd + fffd},
    };
    for (const auto& c : cases) {
        // Each repaired text must also parse inside quotes, so no ill-formed byte is left.
        EXPECT_EQ(replace_invalid_utf8(c.bytes), c.repaired) << ::testing::PrintToString(c.bytes);
        EXPECT_NO_THROW(parse_json("\"" + replace_invalid_utf8(c.bytes) + "\"")) << c.repaired;
    }
    // Unrepaired, the same stray byte makes parse_json throw, so the repair has to come first.
    EXPECT_THROW(parse_json("\"a\xFF"
                            "b\""),
                 JsonParseError);
}

} // namespace
} // namespace twk
