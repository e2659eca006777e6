#pragma once

#include "core/json.h"
#include "pressure/hardware/board_id.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace twk {

// Tells two boards apart by asking the golfer to step on the left one first, then the right.
enum class AssignmentPhase { IDLE, WAITING_LEFT, WAITING_RIGHT, COMPLETE };
std::string_view assignment_phase_value(AssignmentPhase phase); // "idle", "waiting_left", ...

class BoardAssignmentWizard {
public:
    static constexpr double WEIGHT_THRESHOLD = 5.0;

    // The ids are carried through untouched: device paths, or placeholders.
    BoardAssignmentWizard(BoardId board_a, BoardId board_b, double threshold = WEIGHT_THRESHOLD);

    void start(std::optional<BoardId> board_a = std::nullopt, std::optional<BoardId> board_b = std::nullopt);
    void reset();
    // Loads in kg; returns the phase and message after them.
    std::pair<AssignmentPhase, std::string> update(double weight_a, double weight_b);
    // {phase, message, board_a_weight, board_b_weight, is_complete}
    Json get_status() const;

    AssignmentPhase phase() const { return phase_; }
    const BoardId& board_a() const { return board_a_; }
    const BoardId& board_b() const { return board_b_; }
    const std::optional<BoardId>& left_board() const { return left_board_; }
    const std::optional<BoardId>& right_board() const { return right_board_; }
    double board_a_weight() const { return board_a_weight_; }
    double board_b_weight() const { return board_b_weight_; }
    double threshold() const { return threshold_; }
    const std::string& message() const { return message_; }

private:
    BoardId board_a_;
    BoardId board_b_;
    double threshold_;
    AssignmentPhase phase_ = AssignmentPhase::IDLE;
    std::optional<BoardId> left_board_;
    std::optional<BoardId> right_board_;
    bool right_is_a_ = false; // which board's load finishes the assignment
    double board_a_weight_ = 0.0;
    double board_b_weight_ = 0.0;
    std::string message_;
};

} // namespace twk
