/*
 * Steps the golfer through telling two boards apart: start arms the wizard, each update with both
 * boards' loads may advance it from waiting for the left foot to waiting for the right foot to
 * complete, and get_status reports the current state as JSON. The left board is the one that is
 * above the threshold and carries at least the threshold more than the other. The other board
 * becomes right, and only its load can finish the assignment. reset returns to idle, and the loads
 * last passed to update are kept for the status.
 */
#include "pressure/hardware/assignment_wizard.h"

#include "core/text.h"

#include <algorithm>
#include <cstdlib>

namespace twk {

namespace {

constexpr const char* STEP_LEFT = "Step on the board under your LEFT foot (>5kg)";
constexpr const char* STEP_RIGHT = "Now step on the board under your RIGHT foot";
constexpr const char* ASSIGNED = "\u2713 Both boards successfully assigned!";

// One decimal, rounded on the value's exact binary form as printf does.
double one_decimal(double value) {
    // The value is printed with "%.1f" and parsed back, so the status holds exactly the number
    // printf would show.
    return std::strtod(format_number("%.1f", value).c_str(), nullptr);
}

} // namespace

std::string_view assignment_phase_value(AssignmentPhase phase) {
    switch (phase) {
    case AssignmentPhase::IDLE:
        return "idle";
    case AssignmentPhase::WAITING_LEFT:
        return "waiting_left";
    case AssignmentPhase::WAITING_RIGHT:
        return "waiting_right";
    case AssignmentPhase::COMPLETE:
        return "complete";
    }
    // Reached only for a value outside the four enumerators.
    return "idle";
}

BoardAssignmentWizard::BoardAssignmentWizard(BoardId board_a, BoardId board_b, double threshold)
    : board_a_(std::move(board_a)), board_b_(std::move(board_b)), threshold_(threshold) {}

// An absent id keeps the one given earlier.
void BoardAssignmentWizard::start(std::optional<BoardId> board_a, std::optional<BoardId> board_b) {
    if (board_a) board_a_ = std::move(*board_a);
    if (board_b) board_b_ = std::move(*board_b);
    phase_ = AssignmentPhase::WAITING_LEFT;
    // Clearing the old choice is required: otherwise the check on left_board_ in update would skip
    // straight to waiting for the right foot.
    left_board_.reset();
    right_board_.reset();
    board_a_weight_ = 0.0;
    board_b_weight_ = 0.0;
    message_ = STEP_LEFT;
}

void BoardAssignmentWizard::reset() {
    phase_ = AssignmentPhase::IDLE;
    left_board_.reset();
    right_board_.reset();
    board_a_weight_ = 0.0;
    board_b_weight_ = 0.0;
    message_.clear();
}

std::pair<AssignmentPhase, std::string> BoardAssignmentWizard::update(double weight_a, double weight_b) {
    // Negative readings count as zero, so noise below zero cannot widen the difference.
    board_a_weight_ = std::max(0.0, weight_a);
    board_b_weight_ = std::max(0.0, weight_b);
    const double difference = board_a_weight_ - board_b_weight_;

    if (phase_ == AssignmentPhase::WAITING_LEFT) {
        // Standing on both at once tells nothing: one board must carry clearly more.
        if (board_a_weight_ > threshold_ && difference >= threshold_) {
            // With threshold 5, loads a=40 and b=30 give a difference of 10, so a becomes the left
            // board. With a=40 and b=37 the difference is 3, so the phase stays waiting for the
            // left foot.
            left_board_ = board_a_;
            right_board_ = board_b_;
            right_is_a_ = false;
        } else if (board_b_weight_ > threshold_ && -difference >= threshold_) {
            left_board_ = board_b_;
            right_board_ = board_a_;
            right_is_a_ = true;
        }
        if (left_board_) {
            phase_ = AssignmentPhase::WAITING_RIGHT;
            message_ = STEP_RIGHT;
        }
    } else if (phase_ == AssignmentPhase::WAITING_RIGHT) {
        // Only the board chosen as right is watched; the left foot may stay where it is.
        const double right_weight = right_is_a_ ? board_a_weight_ : board_b_weight_;
        // The load must be strictly above the threshold; exactly 5.0 does not complete.
        if (right_weight > threshold_) {
            phase_ = AssignmentPhase::COMPLETE;
            message_ = ASSIGNED;
        }
    }
    // While idle or complete, update only records the loads.
    return {phase_, message_};
}

Json BoardAssignmentWizard::get_status() const {
    return Json{
        {"phase", std::string(assignment_phase_value(phase_))},
        {"message", message_},
        {"board_a_weight", one_decimal(board_a_weight_)},
        {"board_b_weight", one_decimal(board_b_weight_)},
        {"is_complete", phase_ == AssignmentPhase::COMPLETE},
    };
}

} // namespace twk
