// The club statistics as the pages ask for them: over the active session or every session.
#include "shots/club_statistics.h"
#include "store_fixture.h"
#include "support/analytics_fixtures.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

struct StatisticsFixture : testing::StoreFixture {
    AimCalibration aim{host, dir / "aim.json"};
    ClubStatistics statistics{store, equipment, aim};

    void hit(const std::string& club, double carry, int count) {
        for (int i = 0; i < count; ++i)
            store.append_shot(testing::spec_shot(testing::ShotSpec{club, 112, 16.5, 6600, carry, 0}, i));
    }
};

TEST(ClubStatisticsScope, TheSessionOrEverySession) {
    StatisticsFixture f;
    f.equipment.bag = default_bag();
    f.hit("7 Iron", 150, 4);
    f.store.create_new_session("Today");
    f.hit("7 Iron", 160, 2);
    f.hit("Driver", 240, 3);

    EXPECT_EQ(f.statistics.get_bag_club_stats("7 Iron", "session").shot_count, 2u);
    EXPECT_DOUBLE_EQ(f.statistics.get_bag_club_stats("7 iron ", "session").avg_carry, 160);
    EXPECT_EQ(f.statistics.get_bag_club_stats("7 Iron", "all_time").shot_count, 6u);
    EXPECT_NEAR(f.statistics.get_bag_club_stats("7 Iron", "all_time").avg_carry, (4 * 150.0 + 2 * 160.0) / 6,
                1e-9);
    EXPECT_EQ(f.statistics.calculate_bag_gapping("session").clubs.size(), 2u);
    EXPECT_EQ(f.statistics.calculate_session_averages(std::nullopt)->count, 5u);
    // The fitting list starts with the session's clubs, then the current club, then the bag.
    const std::vector<std::string> fitting = f.statistics.get_fitting_clubs();
    ASSERT_EQ(fitting.size(), 5u);
    EXPECT_EQ(fitting[0], "7 Iron");
    EXPECT_EQ(fitting[1], "Driver");

    // An aim offset moves the session's lateral numbers but not the stored records.
    const Json before = f.store.session_shots();
    f.aim.set_aim_offset(2.0);
    EXPECT_TRUE(f.statistics.session_dispersion_yds());
    EXPECT_EQ(f.store.session_shots(), before);
}

} // namespace
} // namespace twk
