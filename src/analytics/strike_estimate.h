#pragma once

#include "analytics/shot_list.h"
#include "core/json.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace twk {

// Where a shot without a reported or marked strike probably met the face, learnt only from the
// golfer's own marks with the same club. It is always drawn as a ring and labelled an estimate.

inline constexpr double MIN_RADIUS_MM = 5.0;
inline constexpr double MAX_RADIUS_MM = 16.0;
inline constexpr size_t MODEL_MIN_MARKS = 20;
inline constexpr double MODEL_MIN_GAIN = 0.85;

struct StrikeEstimate {
    double horizontal_mm = 0.0;
    double vertical_mm = 0.0;
    double radius_mm = MAX_RADIUS_MM;
    std::string basis = "none"; // "none", "median" or "model"
    size_t marks = 0;

    std::string label() const;
};

// Spin axis, launch angle and total spin of a shot, when all three are finite.
using StrikeFeatures = std::array<double, 3>;
std::optional<StrikeFeatures> strike_features(const Json& shot);

struct LabelledMark {
    std::optional<StrikeFeatures> features;
    double horizontal_mm = 0.0;
    double vertical_mm = 0.0;
};

// The complete marks of the shot's club in the history, never the shot's own.
std::vector<LabelledMark> labelled_marks(const Json& shot, ShotSpan history);

StrikeEstimate estimate(const Json& shot, ShotSpan history);

// A linear model from standardised features to the two coordinates, with a small ridge.
struct StrikeModel {
    std::array<double, 4> horizontal{};
    std::array<double, 4> vertical{};
    std::array<double, 3> means{};
    std::array<double, 3> deviations{};

    std::array<double, 2> predict(const StrikeFeatures& features) const;
};

struct ModelRow {
    StrikeFeatures features;
    double horizontal_mm;
    double vertical_mm;
};

// Nothing when the normal equations are singular.
std::optional<StrikeModel> fit_strike_model(std::span<const ModelRow> rows);

// A 5-fold held-out test: the model must cut the median's total error to 85 % or less.
bool model_beats_median(std::span<const ModelRow> rows);

} // namespace twk
