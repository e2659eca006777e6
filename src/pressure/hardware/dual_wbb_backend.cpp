/*
 * Merges two board backends into one plate reading. Each read drains both sub-backends, keeps each
 * side's newest sample, remaps both for the shared orientation and folds each board's own left and
 * right cells together, so the left board fills the merged left column and the right board the
 * right column. The mutex guards the cached samples, the orientation and the last raw pair, so
 * another thread may change the orientation or fetch that pair while the worker reads. Open, close
 * and shutdown simply pass through to both boards, left first.
 */
#include "pressure/hardware/dual_wbb_backend.h"

#include <stdexcept>

namespace twk {

namespace {

// Each sub-backend hands over at most its newest sample per call, so a few calls drain it;
// the cap only keeps a misbehaving one from holding the worker.
constexpr int MAX_DRAIN_CALLS = 256;

// Leaves latest untouched when the first call returns nothing, so a board that is quiet this time
// still contributes its previous sample.
void drain(BoardBackend& board, std::optional<SensorReading>& latest) {
    for (int call = 0; call < MAX_DRAIN_CALLS; ++call) {
        std::optional<SensorReading> reading = board.read();
        if (!reading) return;
        latest = reading;
    }
}

} // namespace

DualWbbBackend::DualWbbBackend(std::unique_ptr<BoardBackend> left, std::unique_ptr<BoardBackend> right,
                               BoardClock clock)
    : left_(std::move(left)), right_(std::move(right)), clock_(std::move(clock)) {
    // Checking both pointers once here lets every later member dereference them without a test.
    if (!left_ || !right_) throw std::invalid_argument("a dual-board backend needs two boards");
}

DualWbbBackend::~DualWbbBackend() {
    close();
}

void DualWbbBackend::open() {
    // Checking is_open first means a retry after the right board failed to open opens only the
    // right board. A throw from the left board's open leaves the right one untried.
    if (!left_->is_open()) left_->open();
    if (!right_->is_open()) right_->open();
}

void DualWbbBackend::close() {
    left_->close();
    right_->close();
}

void DualWbbBackend::shutdown() {
    left_->shutdown();
    right_->shutdown();
}

bool DualWbbBackend::is_open() const {
    return left_->is_open() && right_->is_open();
}

std::optional<SensorReading> DualWbbBackend::read() {
    std::lock_guard lock(mutex_);
    drain(*left_, latest_left_);
    drain(*right_, latest_right_);
    // Until each side has produced one sample there is nothing to merge; after that a side that is
    // silent this call is represented by its last sample.
    if (!latest_left_ || !latest_right_) return std::nullopt;

    const double now = clock_.now();
    last_dual_ = DualPlateReading{.left = *latest_left_, .right = *latest_right_, .timestamp = now};
    const SensorReading left = remap_for_orientation(*latest_left_, orientation_);
    const SensorReading right = remap_for_orientation(*latest_right_, orientation_);
    // Example: left-board front cells of 10 and 12 kg give a merged top_left of 22 kg. The
    // timestamp is the merge time, not either board's sample time.
    return SensorReading{
        .top_left = left.top_left + left.top_right,
        .top_right = right.top_left + right.top_right,
        .bottom_left = left.bottom_left + left.bottom_right,
        .bottom_right = right.bottom_left + right.bottom_right,
        .timestamp = now,
    };
}

BoardOrientation DualWbbBackend::orientation() const {
    std::lock_guard lock(mutex_);
    return orientation_;
}

void DualWbbBackend::set_orientation(BoardOrientation orientation) {
    std::lock_guard lock(mutex_);
    orientation_ = orientation;
}

std::optional<DualPlateReading> DualWbbBackend::last_dual_reading() const {
    std::lock_guard lock(mutex_);
    return last_dual_;
}

} // namespace twk
