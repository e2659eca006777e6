/*
 * Scores the per-club attributes of the Index from shots already gated by club. Efficiency is
 * modelled carry over the table's optimum carry, spin control is the tour spin variation over the
 * player's, shape comes from spin-axis spread and bias, and consistency is carry spread over mean
 * carry. Each by-club function walks the gated clubs, gathers the inputs each shot has for that
 * attribute, and stores a score with its shot count and club_confidence tier. Clubs that get no
 * score are left out. The ShotSpan overloads at the end gate the raw shots themselves and then
 * call the gated versions.
 */
#include "analytics/index_attributes.h"

#include "analytics/spin_benchmarks.h"

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace twk {

namespace {

double mean_of(std::span<const double> values) {
    // Every caller passes at least two values, so the divisor is never zero.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Sample standard deviation (divisor n - 1) around the given mean.
double sample_sd(std::span<const double> values, double mean) {
    double sum = 0.0;
    for (double value : values)
        sum += (value - mean) * (value - mean);
    // This needs at least two values, because with one value the divisor n - 1 is zero.
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

AttributeEntry entry(double score, size_t count) {
    // The confidence tier depends only on how many shots went into the score.
    return {score, count, club_confidence(count)};
}

} // namespace

double efficiency_ratio(double bs_mph, double vla_deg, double spin_rpm, const OptimumTable& table) {
    // Dividing by the table's optimum at the same ball speed judges the launch, not how fast the
    // player swings.
    return carry_yards(bs_mph, vla_deg, spin_rpm) / table.optimum(bs_mph);
}

double efficiency_ratio(double bs_mph, double vla_deg, double spin_rpm) {
    return efficiency_ratio(bs_mph, vla_deg, spin_rpm, cached_optimum_table());
}

std::optional<double> spin_control_ratio(std::span<const double> actual_spins, std::string_view club) {
    const auto norm = TOUR_SPIN_CV_BY_CLUB.find(std::string(club));
    // A club without a tour norm gives nothing, and so do fewer than two spins, because a sample
    // deviation needs two values.
    if (norm == TOUR_SPIN_CV_BY_CLUB.end() || actual_spins.size() < 2) return std::nullopt;
    const double mean = mean_of(actual_spins);
    // A zero mean leaves the coefficient of variation undefined.
    if (mean == 0.0) return std::nullopt;
    const double player_cv = sample_sd(actual_spins, mean) / std::abs(mean);
    // Identical spins mean no variation at all, which scores full marks instead of dividing by
    // zero.
    if (player_cv == 0.0) return 1.0;
    // For example, a tour CV of 0.08 against a player's 0.16 gives 0.5, and a player steadier than
    // the tour is capped at 1.0.
    return std::min(1.0, norm->second / player_cv);
}

std::optional<double> shape_ratio(std::span<const double> actual_axes, bool is_left_handed) {
    if (actual_axes.size() < 2) return std::nullopt;
    std::vector<double> axes(actual_axes.begin(), actual_axes.end());
    // Axes are mirrored for a left-hander so the same shape carries the same sign for either hand;
    // the spread is unchanged and only the bias flips.
    if (is_left_handed) {
        for (double& axis : axes)
            axis = -axis;
    }
    const double bias = mean_of(axes);
    const double spread = sample_sd(axes, bias);
    // For example, a spread of 4.0 degrees is 1.5 past the plateau and costs 15 points, so base is
    // 85; the floor keeps base at 20 or more.
    const double base = std::max(SHAPE_SPREAD_FLOOR,
                                 100.0 - SHAPE_SPREAD_RATE * std::max(0.0, spread - SHAPE_SPREAD_PLATEAU));
    // For example, a mean axis of -12 is 4 degrees past the free limit, which costs 4 × 2.2 = 8.8
    // points (capped at 30). With base 85 the ratio is 76.2 / 100 = 0.762.
    const double penalty = std::min(SHAPE_BIAS_PENALTY_CAP,
                                    std::max(0.0, std::abs(bias) - SHAPE_BIAS_FREE_LIMIT) * SHAPE_BIAS_RATE);
    // Since the penalty can exceed a floored base, the difference is clamped at 0, which keeps the
    // ratio within 0..1.
    return std::max(0.0, base - penalty) / 100.0;
}

AttributeByClub efficiency_by_club(const IndexClubs& gated, const OptimumTable& table) {
    // Every gated swing is flown through the model, so all of them go in one batch.
    std::vector<Launch> launches;
    // club_of[i] is the index in gated of launches[i], which lets the batch results map back to
    // their clubs.
    std::vector<size_t> club_of;
    for (size_t c = 0; c < gated.size(); ++c) {
        for (const IndexShot& shot : gated[c].shots) {
            // Gating keeps only shots with speed and spin, so launch is the one input that can
            // still be missing; such shots are left out of efficiency only.
            if (std::isnan(shot.launch)) continue;
            launches.push_back({shot.ball_speed, shot.launch, shot.spin});
            club_of.push_back(c);
        }
    }
    // carries is sized to match launches before remembered_carries receives it.
    std::vector<double> carries(launches.size());
    remembered_carries(launches, carries);

    std::vector<double> sums(gated.size(), 0.0);
    std::vector<size_t> counts(gated.size(), 0);
    for (size_t i = 0; i < launches.size(); ++i) {
        // A launch the model cannot fly (a finite but absurd speed) gives no ratio; it must not
        // turn the club's whole score into nothing.
        const double ratio = carries[i] / table.optimum(launches[i].ball_speed_mph);
        if (!std::isfinite(ratio)) continue;
        sums[club_of[i]] += ratio;
        ++counts[club_of[i]];
    }
    AttributeByClub result;
    for (size_t c = 0; c < gated.size(); ++c) {
        // A club whose every launch was missing or unflyable is left out. For example, ratios 0.95
        // and 0.91 give 0.93 over 2 shots.
        if (counts[c] > 0) result[gated[c].club] = entry(sums[c] / static_cast<double>(counts[c]), counts[c]);
    }
    return result;
}

AttributeByClub spin_control_by_club(const IndexClubs& gated) {
    AttributeByClub result;
    std::vector<double> spins;
    for (const IndexClub& club : gated) {
        // The norm is checked here as well as in spin_control_ratio, so clubs without one skip
        // gathering spins.
        if (!TOUR_SPIN_CV_BY_CLUB.contains(club.club)) continue;
        // spins is reused across clubs, and clearing it first keeps one club's spins out of the
        // next club's score.
        spins.clear();
        for (const IndexShot& shot : club.shots)
            spins.push_back(shot.spin);
        if (const auto score = spin_control_ratio(spins, club.club))
            result[club.club] = entry(*score, spins.size());
    }
    return result;
}

AttributeByClub shape_by_club(const IndexClubs& gated, bool is_left_handed) {
    AttributeByClub result;
    std::vector<double> axes;
    for (const IndexClub& club : gated) {
        axes.clear();
        for (const IndexShot& shot : club.shots) {
            // Shots without an axis are skipped, so the stored count can be smaller than the
            // club's gated shots.
            if (!std::isnan(shot.axis)) axes.push_back(shot.axis);
        }
        if (const auto score = shape_ratio(axes, is_left_handed))
            result[club.club] = entry(*score, axes.size());
    }
    return result;
}

std::optional<double> residual_sd(std::span<const CarryRow> rows) {
    // Normal equations of carry = b0 + b1 speed + b2 launch + b3 spin, with the right-hand side
    // as a fifth column, solved by Gauss-Jordan elimination with partial pivoting.
    std::array<std::array<double, 5>, 4> m{};
    // Each row adds x times x-transposed to the 4x4 block and carry times x to column 4, so m
    // holds X'X beside X'y.
    for (const CarryRow& row : rows) {
        const std::array<double, 4> x = {1.0, row.speed, row.launch, row.spin};
        for (size_t i = 0; i < 4; ++i) {
            for (size_t j = 0; j < 4; ++j)
                m[i][j] += x[i] * x[j];
            m[i][4] += row.carry * x[i];
        }
    }
    for (size_t col = 0; col < 4; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < 4; ++r) {
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
        }
        // A near-zero pivot, even after choosing the largest remaining entry, means the predictors
        // are dependent and have no unique fit; for example, every shot at the same spin makes the
        // spin column a multiple of the constant column.
        if (std::abs(m[pivot][col]) < 1e-12) return std::nullopt;
        // Swapping whole rows moves the right-hand side together with its equation.
        std::swap(m[col], m[pivot]);
        const double divisor = m[col][col];
        for (double& value : m[col])
            value /= divisor;
        // Eliminating above the pivot as well as below leaves the identity in the first four
        // columns, so column 4 ends as the coefficients b0 to b3.
        for (size_t r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double factor = m[r][col];
            for (size_t j = 0; j < 5; ++j)
                m[r][j] -= factor * m[col][j];
        }
    }
    double squares = 0.0;
    for (const CarryRow& row : rows) {
        const double fitted = m[0][4] + m[1][4] * row.speed + m[2][4] * row.launch + m[3][4] * row.spin;
        squares += (row.carry - fitted) * (row.carry - fitted);
    }
    // The divisor is n - 4 for the four fitted coefficients; the only caller passes at least 40
    // rows, so the divisor is positive.
    return std::sqrt(squares / static_cast<double>(rows.size() - 4));
}

ConsistencyByClub consistency_by_club(const IndexClubs& gated) {
    ConsistencyByClub result;
    std::vector<CarryRow> rows;
    std::vector<double> carries;
    for (const IndexClub& club : gated) {
        rows.clear();
        for (const IndexShot& shot : club.shots) {
            // Both forms use the same rows: only shots with both an imperial carry and a launch
            // angle take part.
            if (!std::isnan(shot.imperial_carry) && !std::isnan(shot.launch))
                rows.push_back({shot.imperial_carry, shot.ball_speed, shot.launch, shot.spin});
        }
        if (rows.size() < 2) continue;
        carries.clear();
        for (const CarryRow& row : rows)
            carries.push_back(row.carry);
        const double mean = mean_of(carries);
        // The spread is expressed as a share of the mean, which needs a positive mean.
        if (mean <= 0.0) continue;
        // From 40 usable shots, the spread left after fitting on speed, launch and spin is used,
        // so carry differences explained by the strike do not count as inconsistency; below 40,
        // the raw sample spread is used.
        const bool residual = rows.size() >= CONSISTENCY_RESIDUAL_MIN_SHOTS;
        const std::optional<double> sd = residual ? residual_sd(rows) : sample_sd(carries, mean);
        // A fit that breaks down numerically yields no finite spread; the club is left out
        // rather than shown a NaN.
        if (!sd || !std::isfinite(*sd / mean)) continue;
        // For example, a residual spread of 6 yards on a mean carry of 150 gives a cv of 0.04 with
        // form RESIDUAL.
        result[club.club] = {*sd / mean, residual ? "RESIDUAL" : "RAW", rows.size(),
                             club_confidence(rows.size())};
    }
    return result;
}

AttributeByClub efficiency_by_club(ShotSpan shots, const std::filesystem::path& table_path) {
    // Each of these overloads gates the whole list itself, so calling several of them repeats the
    // gating.
    return efficiency_by_club(gated_index_clubs(shots), cached_optimum_table(table_path));
}
AttributeByClub spin_control_by_club(ShotSpan shots) {
    return spin_control_by_club(gated_index_clubs(shots));
}
AttributeByClub shape_by_club(ShotSpan shots, bool is_left_handed) {
    return shape_by_club(gated_index_clubs(shots), is_left_handed);
}
ConsistencyByClub consistency_by_club(ShotSpan shots) {
    return consistency_by_club(gated_index_clubs(shots));
}

} // namespace twk
