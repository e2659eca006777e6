/*
 * Tests how a shot's contact location is found, shown, marked and set in context. Contact reported
 * by the device takes precedence and is searched for across several maps and key names. A complete
 * user mark is used only when nothing is reported; otherwise the location is unavailable. The
 * texts, the half-millimetre marks, the pixel mapping of the club face and the flight comparison
 * with the club's gated peers are each checked against hand-worked values.
 */
#include "analytics/strike.h"
#include "support/analytics_fixtures.h"

#include <gtest/gtest.h>
#include <regex>

namespace twk {
namespace {

using testing::spec_shot;

// A shot with a club and an empty device section carries no contact data of any kind.
Json bare_shot() {
    return Json{{"club", "7 Iron"}, {"open_golf_coach", Json::object()}};
}

// Each case places contact under a different map or key name, and every one is expected to read as
// reported.
TEST(ContactLocation, ReportedFromTheFirstUsableMap) {
    struct Case {
        const char* name;
        Json shot;
        std::optional<double> h, v;
    };
    // The expected values show the search order. lateral_offset_mm is preferred to heel_toe_mm,
    // and high_low_mm to y_mm. A map with no usable value, or one that is not an object, is passed
    // over for the next map. Shot-level maps come before those inside open_golf_coach. Booleans
    // and null are skipped, while the text 2.0 is read as a number.
    const Case cases[] = {
        {"x only", Json{{"face_impact", {{"x_mm", 4.2}}}}, 4.2, std::nullopt},
        {"first key of each axis",
         Json{{"face_impact",
               {{"heel_toe_mm", 9.0}, {"lateral_offset_mm", -2.0}, {"y_mm", 1.0}, {"high_low_mm", 3.0}}}},
         -2.0, 3.0},
        {"unusable first map",
         Json{{"face_impact", {{"x_mm", "n/a"}, {"note", 1}}},
              {"impact_location", {{"x_mm", -1.5}, {"y_mm", 2.5}}}},
         -1.5, 2.5},
        {"not a map", Json{{"face_impact", 5}, {"face_contact", {{"horizontal_offset_mm", 1.0}}}}, 1.0,
         std::nullopt},
        {"shot level first",
         Json{{"impact_location", {{"x_mm", 1.0}, {"y_mm", 1.0}}},
              {"open_golf_coach", {{"face_impact", {{"x_mm", 7.0}, {"y_mm", 7.0}}}}}},
         1.0, 1.0},
        {"inside the device section", Json{{"open_golf_coach", {{"face_contact", {{"y_mm", -3.0}}}}}},
         std::nullopt, -3.0},
        {"non-finite and boolean skipped",
         Json{{"face_impact", {{"x_mm", true}, {"heel_toe_mm", nullptr}, {"y_mm", "2.0"}}}}, std::nullopt,
         2.0},
    };
    // Streaming the case name into each failure message identifies the failing case.
    for (const Case& c : cases) {
        const ContactLocation contact = contact_location(c.shot);
        EXPECT_EQ(contact.source(), "reported") << c.name;
        EXPECT_EQ(contact.horizontal_mm(), c.h) << c.name;
        EXPECT_EQ(contact.vertical_mm(), c.v) << c.name;
    }
}

// A positive horizontal value reads as Heel and the missing vertical axis reads Not reported. Such
// a location is available but not complete.
TEST(ContactLocation, TextsOfAReportedPartialLocation) {
    Json shot = bare_shot();
    shot["face_impact"] = {{"x_mm", 4.2}};
    const ContactLocation contact = contact_location(shot);
    EXPECT_EQ(contact.badge(), "REPORTED");
    EXPECT_EQ(contact.headline(), "Contact reported");
    EXPECT_EQ(contact.detail(), "Heel \u00b7 4.2 mm / Not reported");
    EXPECT_TRUE(contact.available());
    EXPECT_FALSE(contact.complete());
    // A mark never outranks what the device reported.
    ASSERT_TRUE(mark_contact(shot, -3.0, 1.0));
    // mark_contact returns true and stores the mark, yet the source stays reported.
    EXPECT_EQ(contact_location(shot).source(), "reported");
}

TEST(ContactLocation, MarkedAndUnavailable) {
    Json shot = bare_shot();
    const ContactLocation none = contact_location(shot);
    EXPECT_EQ(none.badge(), "UNAVAILABLE");
    EXPECT_EQ(none.headline(), "Location unavailable");
    EXPECT_EQ(none.detail(), "Contact cannot be located from ball flight alone");
    // A record that is not an object has no source at all.
    EXPECT_EQ(contact_location(Json::array()).source(), std::nullopt);

    shot["marked_contact"] = {{"horizontal_mm", -3.5}, {"vertical_mm", 0.0}};
    const ContactLocation marked = contact_location(shot);
    EXPECT_EQ(marked.badge(), "MARKED");
    EXPECT_EQ(marked.headline(), "Marked by you");
    // A negative horizontal value reads as Toe with its magnitude, and a vertical value of exactly
    // zero reads Centre.
    EXPECT_EQ(marked.detail(), "Toe \u00b7 3.5 mm / Centre");

    shot["marked_contact"] = {{"horizontal_mm", -3.5}};
    // A mark needs both axes as finite numbers, so a missing or NaN vertical value makes it
    // unavailable.
    EXPECT_FALSE(contact_location(shot).available());
    shot["marked_contact"] = {{"horizontal_mm", -3.5},
                              {"vertical_mm", std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_FALSE(contact_location(shot).available());
    // A value of −0.04 mm keeps its sign for the side and reads Low, while its one-decimal
    // magnitude rounds to 0.0.
    EXPECT_EQ(contact_location(Json{{"face_impact", {{"y_mm", -0.04}}}}).vertical_text(),
              "Low \u00b7 0.0 mm");
}

// Marks are rounded to the nearest half millimetre: −3.26 becomes −3.5 and 0.74 becomes 0.5.
TEST(MarkContact, RoundsToHalfMillimetresAndStampsTheTime) {
    Json shot = bare_shot();
    ASSERT_TRUE(mark_contact(shot, -3.26, 0.74));
    const Json& mark = shot["marked_contact"];
    EXPECT_EQ(mark["horizontal_mm"], -3.5);
    EXPECT_EQ(mark["vertical_mm"], 0.5);
    EXPECT_EQ(mark["source"], "user");
    // regex_match needs the whole string to match, so the stamp has exactly this form, with no
    // fraction of a second and no zone.
    EXPECT_TRUE(std::regex_match(mark["marked_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
    // Exact ties go to the even multiple of a half: 0.25 becomes 0.0 and 0.75 becomes 1.0.
    ASSERT_TRUE(mark_contact(shot, 0.25, 0.75));
    EXPECT_EQ(shot["marked_contact"]["horizontal_mm"], 0.0);
    EXPECT_EQ(shot["marked_contact"]["vertical_mm"], 1.0);

    // A non-object record is refused and left untouched. A NaN coordinate is refused without
    // disturbing the mark already stored.
    Json not_a_shot = Json::array();
    EXPECT_FALSE(mark_contact(not_a_shot, 1.0, 1.0));
    EXPECT_EQ(not_a_shot, Json::array());
    EXPECT_FALSE(mark_contact(shot, std::numeric_limits<double>::quiet_NaN(), 1.0));
    EXPECT_EQ(shot["marked_contact"]["horizontal_mm"], 0.0);

    // Clearing reports whether a mark was removed, so a second call returns false.
    EXPECT_TRUE(clear_contact_mark(shot));
    EXPECT_FALSE(shot.contains("marked_contact"));
    EXPECT_FALSE(clear_contact_mark(shot));
}

// The two faces differ only in the last flag. The expected sweet spots show that the flag mirrors
// x about 500, giving 1000 − 413 = 587, while y is 320 either way.
TEST(FaceGeometry, SweetSpotAndMillimetresBothWays) {
    const FaceGeometry right{500, 400, 440, false};
    const FaceGeometry left{500, 400, 440, true};
    EXPECT_NEAR(right.sweet_spot().first, 413.0, 1e-9);
    EXPECT_NEAR(right.sweet_spot().second, 320.0, 1e-9);
    EXPECT_NEAR(left.sweet_spot().first, 587.0, 1e-9);
    EXPECT_NEAR(right.px_per_mm(), 5.038461538, 1e-6);

    // Converting millimetres to pixels and back returns the input for both handednesses.
    for (const FaceGeometry& face : {right, left}) {
        const auto [px, py] = face.mm_to_px(6.5, -3.0);
        const auto back = face.px_to_mm(px, py);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->first, 6.5, 1e-9);
        EXPECT_NEAR(back->second, -3.0, 1e-9);
    }
    // Heel is towards the image centre for a right-hander, away from it once mirrored.
    EXPECT_GT(right.mm_to_px(5, 0).first, right.sweet_spot().first);
    EXPECT_LT(left.mm_to_px(5, 0).first, left.sweet_spot().first);

    // A point 25 mm toward the toe, or 17 mm high, maps off the face and reads back as nullopt,
    // while (−23.9, 15.9) is still on it.
    const auto toe25 = right.mm_to_px(-25.0, 0.0);
    EXPECT_EQ(right.px_to_mm(toe25.first, toe25.second), std::nullopt);
    const auto high17 = right.mm_to_px(0.0, 17.0);
    EXPECT_EQ(right.px_to_mm(high17.first, high17.second), std::nullopt);
    const auto edge = right.mm_to_px(-23.9, 15.9);
    EXPECT_TRUE(right.px_to_mm(edge.first, edge.second));
}

// Without a shot the summary reads No shot in the TEXT_3 role. Reported contact uses TEXT_2 and
// the two-axis detail.
TEST(StrikeSummary, TextsAndColourRoles) {
    const StrikeSummary none = summarize_strike(nullptr);
    EXPECT_EQ(none.headline, "No shot");
    EXPECT_EQ(none.detail, "");
    EXPECT_EQ(none.colour_role, "TEXT_3");
    const Json shot = Json{{"impact_location", {{"x_mm", -1.0}, {"y_mm", 2.0}}}};
    const StrikeSummary reported = summarize_strike(&shot);
    EXPECT_EQ(reported.headline, "Contact reported");
    EXPECT_EQ(reported.detail, "Toe \u00b7 1.0 mm / High \u00b7 2.0 mm");
    EXPECT_EQ(reported.colour_role, "TEXT_2");
}

// The session holds four 7 Iron shots whose speed, launch and spin rise by 1 mph, 1° and 100 rpm
// each, one driver shot, a bad spin read, and the shot under test stored twice.
TEST(FlightContext, MediansOfTheClubsGatedPeers) {
    std::vector<Json> session;
    for (int i = 0; i < 4; ++i)
        session.push_back(spec_shot(
            {.club = "7 Iron", .ball_mph = 100.0 + i, .launch = 15.0 + i, .spin = 6000.0 + 100 * i}, i));
    session.push_back(spec_shot({.club = "Driver", .ball_mph = 150, .launch = -2, .spin = 2500}, 10));
    session[3]["total_spin_rpm"] = -50.0; // a bad read: the gate drops the shot
    Json shot = spec_shot({.club = "7 Iron", .ball_mph = 104, .launch = -1.0, .spin = 6500}, 20);
    session.push_back(shot);
    Json twin = shot; // the same swing stored again
    session.push_back(twin);

    // The context is asked for the twin. A count of 3 shows that the twin, its original, the
    // driver and the bad read are all left out. That leaves launches 15, 16 and 17, with median 16
    // and delta −1 − 16 = −17.
    const auto rows = flight_context(session.back(), shot_refs(session));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Launch");
    EXPECT_EQ(rows[0].unit, "\u00b0");
    EXPECT_EQ(rows[0].value, -1.0);
    EXPECT_EQ(rows[0].count, 3u);
    EXPECT_EQ(rows[0].median, 16.0);
    EXPECT_EQ(rows[0].delta, -17.0);
    EXPECT_EQ(rows[1].label, "Spin");
    // Spins of 6000, 6100 and 6200 give a median of 6100, and speeds of 100, 101 and 102 give 101.
    EXPECT_EQ(rows[1].median, 6100.0);
    EXPECT_EQ(rows[2].label, "Ball speed");
    EXPECT_EQ(rows[2].unit, "mph");
    EXPECT_NEAR(*rows[2].value, 104.0, 1e-9);
    EXPECT_NEAR(*rows[2].median, 101.0, 1e-9);

    // Two peers give counts but no median.
    session.erase(session.begin());
    const auto thin = flight_context(session.back(), shot_refs(session));
    EXPECT_EQ(thin[0].count, 2u);
    EXPECT_EQ(thin[0].median, std::nullopt);
    EXPECT_EQ(thin[0].delta, std::nullopt);
}

} // namespace
} // namespace twk
