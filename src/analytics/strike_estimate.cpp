/*
 * Estimates where a shot met the club face, using the golfer's earlier marked shots with the same
 * club. estimate gathers those marks through labelled_marks and takes the per-axis median as the
 * centre. The ring radius is 1.5 times the median distance of the marks from that centre, clamped
 * between MIN_RADIUS_MM and MAX_RADIUS_MM. When the shot and at least MODEL_MIN_MARKS marks carry
 * all three launch features, model_beats_median runs a 5-fold comparison, and only a winning
 * linear model is refitted on every row to move the centre. fit_strike_model standardises the
 * features and solves ridge-damped normal equations by Gauss-Jordan elimination.
 */
#include "analytics/strike_estimate.h"

#include "analytics/decimal_round.h"
#include "analytics/finite_number.h"
#include "analytics/strike.h"
#include "records/shot_record.h"

#include <algorithm>
#include <cmath>

namespace twk {

std::string StrikeEstimate::label() const {
    if (basis == "none") return "EST \u00b7 no marks yet";
    const std::string count = std::to_string(marks) + (marks == 1 ? " mark" : " marks");
    // Any basis other than "model" reaches here as "median" and gets the usual-spot wording, e.g.
    // "EST · usual spot from 1 mark".
    return basis == "model" ? "EST \u00b7 model from " + count : "EST \u00b7 usual spot from " + count;
}

std::optional<StrikeFeatures> strike_features(const Json& shot) {
    const auto axis = finite_member(shot, "spin_axis_degrees");
    const auto launch = finite_member(shot, "vertical_launch_angle_degrees");
    const auto spin = finite_member(shot, "total_spin_rpm");
    // A shot missing any of the three finite values gets no features; its mark can still feed the
    // median, but not the model.
    if (!axis || !launch || !spin) return std::nullopt;
    return StrikeFeatures{*axis, *launch, *spin};
}

std::vector<LabelledMark> labelled_marks(const Json& shot, ShotSpan history) {
    const Json* club = find_member(shot, "club");
    std::vector<LabelledMark> marks;
    for (const Json* other : history) {
        // Skips nulls, non-objects and the shot itself, caught either by address or by same_shot,
        // so a shot never learns from its own mark.
        if (other == nullptr || other == &shot || !other->is_object() || same_shot(*other, shot)) continue;
        const Json* other_club = find_member(*other, "club");
        // Both clubs absent counts as a match, while one absent and one present does not;
        // otherwise the values must compare equal.
        if ((club == nullptr) != (other_club == nullptr) || (club != nullptr && *club != *other_club))
            continue;
        const ContactLocation contact = contact_location(*other);
        if (contact.source() != "marked" || !contact.complete()) continue;
        // The coordinates are dereferenced on the strength of the complete() check above; the
        // features stay optional so the mark still counts for the median.
        marks.push_back({strike_features(*other), *contact.horizontal_mm(), *contact.vertical_mm()});
    }
    return marks;
}

std::array<double, 2> StrikeModel::predict(const StrikeFeatures& features) const {
    // z[0] is the constant 1 that carries the intercept; the features are standardised with this
    // model's own fitted means and deviations.
    std::array<double, 4> z = {1.0, 0.0, 0.0, 0.0};
    for (size_t j = 0; j < 3; ++j)
        z[j + 1] = (features[j] - means[j]) / deviations[j];
    double h = 0.0;
    double v = 0.0;
    for (size_t j = 0; j < 4; ++j) {
        h += horizontal[j] * z[j];
        v += vertical[j] * z[j];
    }
    return {h, v};
}

std::optional<StrikeModel> fit_strike_model(std::span<const ModelRow> rows) {
    if (rows.empty()) return std::nullopt;
    StrikeModel model;
    const double n = static_cast<double>(rows.size());
    for (size_t j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (const ModelRow& row : rows)
            sum += row.features[j];
        model.means[j] = sum / n;
        double squares = 0.0;
        for (const ModelRow& row : rows)
            squares += (row.features[j] - model.means[j]) * (row.features[j] - model.means[j]);
        // The population deviation is floored at 1e-9 so a constant feature (every spin 3000, say)
        // divides without error; all its z values then become 0.
        model.deviations[j] = std::max(std::sqrt(squares / n), 1e-9);
    }
    // Augmented normal equations with both coordinates as right-hand sides.
    std::array<std::array<double, 6>, 4> m{};
    // Each row adds z·zᵀ to the left 4×4 block and z times each coordinate to columns 4 and 5, so
    // both regressions share one elimination.
    for (const ModelRow& row : rows) {
        std::array<double, 4> z = {1.0, 0.0, 0.0, 0.0};
        for (size_t j = 0; j < 3; ++j)
            z[j + 1] = (row.features[j] - model.means[j]) / model.deviations[j];
        for (size_t i = 0; i < 4; ++i) {
            for (size_t j = 0; j < 4; ++j)
                m[i][j] += z[i] * z[j];
            m[i][4] += z[i] * row.horizontal_mm;
            m[i][5] += z[i] * row.vertical_mm;
        }
    }
    // A small ridge keeps nearly collinear features from blowing up; the intercept is not damped.
    for (size_t i = 1; i < 4; ++i)
        m[i][i] += 0.001;
    // Partial pivoting swaps the row with the largest entry in this column up, then clears the
    // column in every other row, leaving the left block diagonal.
    for (size_t col = 0; col < 4; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < 4; ++r) {
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
        }
        // The negated comparison also rejects a NaN pivot; a pivot under 1e-12 means the equations
        // are singular and no model is returned.
        if (!(std::abs(m[pivot][col]) >= 1e-12)) return std::nullopt;
        std::swap(m[col], m[pivot]);
        for (size_t r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double factor = m[r][col] / m[col][col];
            // Entries left of col are already zero in the pivot row, so elimination starts at col.
            for (size_t j = col; j < 6; ++j)
                m[r][j] -= factor * m[col][j];
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        // With a diagonal left block, each coefficient is its right-hand side divided by that
        // row's diagonal.
        model.horizontal[i] = m[i][4] / m[i][i];
        model.vertical[i] = m[i][5] / m[i][i];
    }
    return model;
}

namespace {

std::array<double, 2> median_point(std::span<const ModelRow> rows) {
    std::vector<double> h;
    std::vector<double> v;
    for (const ModelRow& row : rows) {
        h.push_back(row.horizontal_mm);
        v.push_back(row.vertical_mm);
    }
    // value_or(0.0) gives the origin for empty input.
    return {median_of(std::move(h)).value_or(0.0), median_of(std::move(v)).value_or(0.0)};
}

double distance(double h, double v, const std::array<double, 2>& point) {
    return std::hypot(h - point[0], v - point[1]);
}

} // namespace

bool model_beats_median(std::span<const ModelRow> rows) {
    // Fewer than MODEL_MIN_MARKS rows never try the model.
    if (rows.size() < MODEL_MIN_MARKS) return false;
    constexpr size_t FOLDS = 5;
    double median_error = 0.0;
    double model_error = 0.0;
    for (size_t fold = 0; fold < FOLDS; ++fold) {
        std::vector<ModelRow> train;
        std::vector<ModelRow> test;
        for (size_t i = 0; i < rows.size(); ++i)
            (i % FOLDS == fold ? test : train).push_back(rows[i]);
        // Any fold that cannot be tested or fitted rejects the model outright.
        if (test.empty() || train.size() < 4) return false;
        const auto model = fit_strike_model(train);
        if (!model) return false;
        const auto centre = median_point(train);
        for (const ModelRow& row : test) {
            median_error += distance(row.horizontal_mm, row.vertical_mm, centre);
            model_error += distance(row.horizontal_mm, row.vertical_mm, model->predict(row.features));
        }
    }
    // Errors are summed over every fold: a median total of 100 mm needs a model total of 85 mm or
    // less. A zero median error, where every test mark sits on its training median, also rejects
    // the model.
    return median_error > 0.0 && model_error <= MODEL_MIN_GAIN * median_error;
}

StrikeEstimate estimate(const Json& shot, ShotSpan history) {
    const std::vector<LabelledMark> marks = labelled_marks(shot, history);
    StrikeEstimate result;
    // Without marks the default result stands: basis "none" and the maximum radius.
    if (marks.empty()) return result;

    std::vector<double> hs;
    std::vector<double> vs;
    for (const LabelledMark& mark : marks) {
        hs.push_back(mark.horizontal_mm);
        vs.push_back(mark.vertical_mm);
    }
    // marks is non-empty here, so both medians exist.
    double h = *median_of(hs);
    double v = *median_of(vs);
    std::vector<double> distances;
    for (const LabelledMark& mark : marks)
        distances.push_back(std::hypot(mark.horizontal_mm - h, mark.vertical_mm - v));
    // A single mark gives spread 0 and the 5 mm minimum radius. A spread of 4 gives 6 mm; a spread
    // of 12 gives 18, clamped to 16.
    const double spread = marks.size() > 1 ? *median_of(std::move(distances)) : 0.0;
    const double radius = std::clamp(1.5 * spread, MIN_RADIUS_MM, MAX_RADIUS_MM);
    result.basis = "median";

    if (const auto features = strike_features(shot)) {
        std::vector<ModelRow> rows;
        for (const LabelledMark& mark : marks) {
            // Marks without features leave the model rows but stay in the median, the radius and
            // the count.
            if (mark.features) rows.push_back({*mark.features, mark.horizontal_mm, mark.vertical_mm});
        }
        if (model_beats_median(rows)) {
            // The cross-validation fits only fold models, so a fresh fit on every row makes the
            // prediction.
            if (const auto model = fit_strike_model(rows)) {
                const auto point = model->predict(*features);
                // A non-finite prediction leaves the median centre and the "median" basis in
                // place.
                if (std::isfinite(point[0]) && std::isfinite(point[1])) {
                    h = point[0];
                    v = point[1];
                    result.basis = "model";
                }
            }
        }
    }
    // The centre is clamped to the face and rounded to 0.1 mm; the radius stays the median-based
    // one even when the model moved the centre.
    result.horizontal_mm = round_decimals(std::clamp(h, -FACE_MAX_H_MM, FACE_MAX_H_MM), 1);
    result.vertical_mm = round_decimals(std::clamp(v, -FACE_MAX_V_MM, FACE_MAX_V_MM), 1);
    result.radius_mm = round_decimals(radius, 1);
    result.marks = marks.size();
    return result;
}

} // namespace twk
