/*
 * Tests the flight model: carry distances against reference flights, batched and remembered
 * carries matching single calls bit for bit, and the launch-optimum sweep. It also tests the
 * optimum table: the shipped file must match what the generator writes, lookups clamp at the ends
 * and interpolate linearly between rows, each path's table is read once and kept, while a missing
 * file is not remembered and malformed tables are refused. The tour spin coefficient-of-variation
 * table is checked last.
 */
#include "analytics/flight_model.h"
#include "analytics/spin_benchmarks.h"
#include "core/atomic_file.h"
#include "support/test_support.h"

#include <bit>
#include <gtest/gtest.h>
#include <random>

namespace twk {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Expected carries are given to three decimals, hence the 0.0005 tolerance.
TEST(CarryYards, MatchesReferenceFlights) {
    struct Case {
        double speed, vla, spin, axis, expected;
    };
    const Case cases[] = {
        {150, 12, 2500, 0, 238.247},
        {100, 14, 6000, 0, 118.187},
        {120, 20, 4000, 10, 186.744},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(carry_yards(c.speed, c.vla, c.spin, c.axis), c.expected, 0.0005)
            << c.speed << " mph " << c.vla << " deg " << c.spin << " rpm axis " << c.axis;
    }
}

TEST(CarryYards, StillBallFallsInPlace) {
    EXPECT_EQ(carry_yards(0, 20, 3000), 0.0);
}

// The fourth argument is the spin axis and the fifth the horizontal launch angle.
TEST(CarryYards, HorizontalLaunchOnlyTurnsTheFlight) {
    // Without spin axis the aerodynamics do not depend on direction, so carry is the same.
    EXPECT_NEAR(carry_yards(130, 15, 3500, 0, 8), carry_yards(130, 15, 3500), 1e-9);
    // A curving flight carries shorter than the straight one.
    EXPECT_LT(carry_yards(130, 15, 3500, 15), carry_yards(130, 15, 3500));
}

// Compares bit patterns, so even a last-bit difference between the batched, remembered and single
// paths fails; the fixed seed keeps the launches the same on every run.
TEST(CarryYards, BatchedAndRememberedFlightsAreBitForBitTheSingleOnes) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> speed(0.0, 200.0), angle(-5.0, 60.0), spin(0.0, 12000.0);
    std::vector<Launch> launches(37);
    for (auto& l : launches)
        l = {speed(random), angle(random), spin(random)};
    // A zero-speed launch checks the still-ball case inside a batch.
    launches[3] = {0.0, 10.0, 2000.0};
    std::vector<double> batched(launches.size());
    std::vector<double> remembered(launches.size());
    carry_yards_straight(launches, batched);
    remembered_carries(launches, remembered);
    remembered_carries(launches, remembered); // the second read comes from memory
    for (size_t i = 0; i < launches.size(); ++i) {
        const double single =
            carry_yards(launches[i].ball_speed_mph, launches[i].vla_deg, launches[i].spin_rpm);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(batched[i]), std::bit_cast<std::uint64_t>(single)) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(remembered[i]), std::bit_cast<std::uint64_t>(single)) << i;
    }
}

TEST(OptimumSweep, FindsReferenceOptima) {
    const OptimumLaunch at100 = sweep_optimum(100);
    EXPECT_EQ(at100.vla_deg, 31.5);
    EXPECT_EQ(at100.spin_rpm, 2250.0);
    EXPECT_NEAR(at100.carry_yd, 152.734, 0.0005);
    const OptimumLaunch at160 = sweep_optimum(160);
    EXPECT_EQ(at160.vla_deg, 24.0);
    EXPECT_EQ(at160.spin_rpm, 2250.0);
    EXPECT_NEAR(at160.carry_yd, 274.502, 0.0005);
}

// The generator creates the nested directories; the shipped table has 76 rows and must be
// regenerated whenever the model changes.
TEST(OptimumTableFile, ShippedTableIsWhatTheGeneratorWrites) {
    TempDir dir;
    const auto path = dir / "nested" / "data" / OPTIMUM_TABLE_NAME;
    generate_table(path);
    const std::string generated = read_file(path);
    EXPECT_EQ(read_file(optimum_table_path()), generated)
        << "data/" << OPTIMUM_TABLE_NAME << " is stale: run the generate_table tool";
    EXPECT_EQ(generated.substr(0, generated.find('\n')),
              "ball_speed_mph,optimal_vla_deg,optimal_spin_rpm,optimal_carry_yd");
    EXPECT_NE(generated.find("\n100,31.5,2250.0,152.734\n"), std::string::npos);
    EXPECT_EQ(OptimumTable::parse(generated, "generated").size(), 76u);
}

class OptimumLookup : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path table = dir / "table.csv";
    // Three close rows and a far one, so lookups test both short and long spans.
    void SetUp() override {
        write_file(table, "ball_speed_mph,optimal_vla_deg,optimal_spin_rpm,optimal_carry_yd\n"
                          "40,40.5,1250.0,31.907\n42,41.5,1250.0,34.948\n44,40.5,1250.0,38.107\n"
                          "190,14.5,2250.0,380.5\n");
    }
};

// 41 is halfway between 40 and 42; 117 is 73 of the 146 mph between 44 and 190. Speeds below 40 or
// above 190 take the end rows.
TEST_F(OptimumLookup, ClampsAtTheEndsAndInterpolatesBetweenRows) {
    EXPECT_EQ(model_optimum(12.0, table), 31.907);
    EXPECT_EQ(model_optimum(40.0, table), 31.907);
    EXPECT_EQ(model_optimum(42.0, table), 34.948);
    EXPECT_EQ(model_optimum(44.0, table), 38.107);
    EXPECT_DOUBLE_EQ(model_optimum(41.0, table), (31.907 + 34.948) / 2.0);
    EXPECT_DOUBLE_EQ(model_optimum(117.0, table), 38.107 + (380.5 - 38.107) * 73.0 / 146.0);
    EXPECT_EQ(model_optimum(190.0, table), 380.5);
    EXPECT_EQ(model_optimum(250.0, table), 380.5);
}

// Without a path, model_optimum uses the cached shipped table.
TEST_F(OptimumLookup, ShippedTableClampsToItsFirstAndLastRows) {
    const OptimumTable& shipped = cached_optimum_table();
    EXPECT_EQ(model_optimum(20.0), shipped.optimum(40.0));
    EXPECT_EQ(model_optimum(250.0), shipped.optimum(190.0));
    EXPECT_NEAR(model_optimum(100.0), 152.734, 1e-12);
}

// The lookup still works after the file is deleted, because the table for that path was kept in
// memory.
TEST_F(OptimumLookup, TableIsReadOnceAndKept) {
    EXPECT_EQ(model_optimum(40.0, table), 31.907);
    std::filesystem::remove(table);
    EXPECT_EQ(model_optimum(42.0, table), 34.948);
}

// The error carries ENOENT and names the file.
TEST(OptimumTableErrors, MissingFileFailsWithTheFileError) {
    TempDir dir;
    const auto missing = dir / "absent.csv";
    try {
        model_optimum(100.0, missing);
        FAIL() << "no error";
    } catch (const OsError& error) {
        EXPECT_EQ(error.error_number(), ENOENT);
        EXPECT_NE(std::string(error.what()).find("absent.csv"), std::string::npos);
    }
    // A table put in place later is found: the failure was not remembered.
    write_file(missing, "ball_speed_mph,optimal_carry_yd\n40,30\n50,40\n");
    EXPECT_EQ(model_optimum(45.0, missing), 35.0);
}

// Refused tables: empty text, no carry column, no rows, a non-number, a short row, falling speeds,
// a NaN and a zero carry.
TEST(OptimumTableErrors, MalformedTablesAreRefused) {
    const char* tables[] = {
        "",
        "ball_speed_mph,optimal_vla_deg\n40,12\n",
        "ball_speed_mph,optimal_carry_yd\n",
        "ball_speed_mph,optimal_carry_yd\n40,abc\n",
        "ball_speed_mph,optimal_carry_yd\n40\n",
        "ball_speed_mph,optimal_carry_yd\n42,30\n40,31\n",
        "ball_speed_mph,optimal_carry_yd\n40,nan\n",
        "ball_speed_mph,optimal_carry_yd\n40,0\n",
    };
    for (const char* text : tables)
        EXPECT_THROW(OptimumTable::parse(text, "test"), std::runtime_error) << text;
}

// The coefficient is spin spread over mean spin, as PW's 700 over 9304 shows; only clubs that have
// a spin norm have an entry.
TEST(SpinNorms, CoefficientOfVariationForPublishedClubsOnly) {
    EXPECT_NEAR(TOUR_SPIN_CV_BY_CLUB.at("Driver"), 0.1117, 0.00005);
    EXPECT_NEAR(TOUR_SPIN_CV_BY_CLUB.at("PW"), 700.0 / 9304.0, 1e-15);
    EXPECT_FALSE(TOUR_SPIN_CV_BY_CLUB.contains("3 Iron"));
    EXPECT_FALSE(TOUR_SPIN_CV_BY_CLUB.contains("SW"));
    EXPECT_EQ(TOUR_SPIN_CV_BY_CLUB.size(), TOUR_SPIN_RPM_BY_CLUB.size());
}

} // namespace
} // namespace twk
