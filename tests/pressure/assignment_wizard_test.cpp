/*
 * Tests a wizard that assigns two pressure boards to the left and right foot. It starts idle, and
 * start() makes it wait for the left foot. Each update gives both board weights: a board clearly
 * loaded above the threshold becomes the left one, and a load on the other board then completes
 * the assignment. The tests check phases, messages, the status JSON, clamping and rounding of
 * weights, reset, and restarting with new ids. Each test builds its own wizard, so no state is
 * shared between them.
 */
#include "pressure/hardware/assignment_wizard.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

const BoardId A = BoardId::text("/dev/input/event5");
const BoardId B = BoardId::text("/dev/input/event6");
const char* const STEP_LEFT = "Step on the board under your LEFT foot (>5kg)";
const char* const STEP_RIGHT = "Now step on the board under your RIGHT foot";
const char* const ASSIGNED = "\u2713 Both boards successfully assigned!";

// Returns a wizard that is already waiting for the left foot, so each case starts from a fresh one
// and no earlier assignment carries over.
BoardAssignmentWizard started() {
    BoardAssignmentWizard wizard(A, B);
    wizard.start();
    return wizard;
}

TEST(AssignmentWizard, StartAsksForTheLeftFoot) {
    BoardAssignmentWizard wizard(A, B);
    EXPECT_EQ(wizard.phase(), AssignmentPhase::IDLE);
    EXPECT_EQ(wizard.threshold(), 5.0);
    wizard.start();
    EXPECT_EQ(wizard.get_status().dump(),
              R"json({"phase":"waiting_left","message":"Step on the board under your LEFT foot (>5kg)",)json"
              R"json("board_a_weight":0.0,"board_b_weight":0.0,"is_complete":false})json");
}

TEST(AssignmentWizard, TheClearlyLoadedBoardBecomesTheLeftOne) {
    struct Case {
        double a, b;
        std::optional<BoardId> left;
    };
    // Worked through: 12/3 picks A because 12 is above 5 and leads by 9; 12/8 picks nothing
    // because the lead is only 4; 5/0 picks nothing because 5 is not above the threshold; -20/6
    // picks B, which leads by more than 5 whether the negative weight counts as zero or not.
    const std::vector<Case> cases = {
        {12, 3, A},  {3, 12, B},  {12, 8, {}}, // within 5 kg of each other: standing on both
        {5, 0, {}},                            // not above the threshold
        {5.1, 0, A}, {10, 5, A},               // a difference of exactly 5 kg is enough
        {0, 0, {}},  {-20, 6, B},
    };
    for (const Case& c : cases) {
        BoardAssignmentWizard wizard = started();
        const auto [phase, message] = wizard.update(c.a, c.b);
        EXPECT_EQ(wizard.left_board(), c.left) << c.a << " / " << c.b;
        if (c.left) {
            EXPECT_EQ(phase, AssignmentPhase::WAITING_RIGHT);
            EXPECT_EQ(message, STEP_RIGHT);
            // The right board is always the other board of the pair.
            EXPECT_EQ(wizard.right_board(), *c.left == A ? B : A);
        } else {
            EXPECT_EQ(phase, AssignmentPhase::WAITING_LEFT);
            EXPECT_EQ(message, STEP_LEFT);
            EXPECT_EQ(wizard.right_board(), std::nullopt);
        }
    }
}

TEST(AssignmentWizard, OnlyTheRightBoardFinishesTheAssignment) {
    BoardAssignmentWizard wizard = started();
    // B at 30 kg leads by 29, so B becomes left and A is watched as the right board.
    wizard.update(1, 30); // B is the left board
    // A load on the left board alone, however large, finishes nothing.
    EXPECT_EQ(wizard.update(2, 80).first, AssignmentPhase::WAITING_RIGHT);
    EXPECT_EQ(wizard.update(5, 80).first, AssignmentPhase::WAITING_RIGHT);
    // The right foot joins while the left one stays loaded.
    const auto [phase, message] = wizard.update(6, 40);
    EXPECT_EQ(phase, AssignmentPhase::COMPLETE);
    EXPECT_EQ(message, ASSIGNED);
    EXPECT_EQ(wizard.left_board(), B);
    EXPECT_EQ(wizard.right_board(), A);
    EXPECT_TRUE(wizard.get_status()["is_complete"]);

    // Complete stays complete until the wizard starts again.
    EXPECT_EQ(wizard.update(40, 1).first, AssignmentPhase::COMPLETE);
    EXPECT_EQ(wizard.left_board(), B);
    // start() clears both assignments and waits for the left foot again.
    wizard.start();
    EXPECT_EQ(wizard.phase(), AssignmentPhase::WAITING_LEFT);
    EXPECT_EQ(wizard.left_board(), std::nullopt);
}

TEST(AssignmentWizard, WeightsAreNeverNegativeAndShownToOneDecimal) {
    BoardAssignmentWizard wizard = started();
    wizard.update(-3.0, 2.25);
    EXPECT_EQ(wizard.board_a_weight(), 0.0);
    EXPECT_EQ(wizard.board_b_weight(), 2.25);
    const Json status = wizard.get_status();
    EXPECT_EQ(status["board_a_weight"], 0.0);
    EXPECT_EQ(status["board_b_weight"], 2.2); // 2.25 is exact in binary: the tie goes to even
    wizard.update(12.349, 0.35);
    EXPECT_EQ(wizard.get_status()["board_a_weight"], 12.3);
    EXPECT_EQ(wizard.get_status()["board_b_weight"], 0.3); // 0.35 is stored a little below
}

TEST(AssignmentWizard, ResetForgetsEverything) {
    BoardAssignmentWizard wizard = started();
    wizard.update(20, 0);
    // reset() returns to idle with an empty message and zero weights, and later updates are
    // ignored.
    wizard.reset();
    EXPECT_EQ(
        wizard.get_status().dump(),
        R"({"phase":"idle","message":"","board_a_weight":0.0,"board_b_weight":0.0,"is_complete":false})");
    EXPECT_EQ(wizard.left_board(), std::nullopt);
    // Nothing moves until it is started again.
    EXPECT_EQ(wizard.update(20, 0).first, AssignmentPhase::IDLE);
}

TEST(AssignmentWizard, PlaceholdersAreCarriedThroughAndBoardsCanBeReplaced) {
    BoardAssignmentWizard wizard(BoardId::text("Board A"), BoardId::text("Board B"));
    wizard.start();
    // Placeholder ids are assigned like any others: B's 9 kg makes "Board B" the left board.
    wizard.update(0, 9);
    // Equal weights still complete here, because only the watched right board's load is checked.
    wizard.update(9, 9);
    EXPECT_EQ(wizard.phase(), AssignmentPhase::COMPLETE);
    EXPECT_EQ(wizard.left_board(), BoardId::text("Board B"));
    EXPECT_EQ(wizard.right_board(), BoardId::text("Board A"));

    // start() with two ids replaces both boards before it restarts, and a raw id is kept as given.
    wizard.start(A, BoardId::raw("\\\\?\\hid#2"));
    EXPECT_EQ(wizard.board_a(), A);
    EXPECT_EQ(wizard.board_b(), BoardId::raw("\\\\?\\hid#2"));
    wizard.update(0, 9);
    EXPECT_EQ(wizard.left_board(), BoardId::raw("\\\\?\\hid#2"));
}

TEST(AssignmentWizard, TheSameIdTwiceStillWatchesTheRightBoard) {
    BoardAssignmentWizard wizard(A, A);
    wizard.start();
    // With one id for both boards, the boards are told apart by position: the first becomes left,
    // so only load on the second completes the assignment.
    wizard.update(20, 0); // the first board is left, so the second one is watched
    EXPECT_EQ(wizard.update(20, 0).first, AssignmentPhase::WAITING_RIGHT);
    EXPECT_EQ(wizard.update(0, 9).first, AssignmentPhase::COMPLETE);
}

} // namespace
} // namespace twk
