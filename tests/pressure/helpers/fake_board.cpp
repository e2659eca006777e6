/*
 * Simulates a balance board over HID for tests. FakeBoard keeps all its state under one mutex,
 * FakeHidDevice handles forward each call to its device_* methods, and FakeHidTransport lists
 * entries and opens boards by ids or path. Every written report is recorded and checked against a
 * fixed set, and the setup writes must come in order. The calibration read is answered by pushing
 * read-data replies onto the same input queue that tests fill with queue(), so device_read hands
 * out both in one order. The free helpers build input reports and calibration blocks for tests to
 * queue or compare.
 */
#include "helpers/fake_board.h"

#include <algorithm>
#include <cstdio>

namespace twk::testing {

namespace {

// The reports the board accepts, written out here rather than taken from the backend, so
// the two cannot drift together.
const Bytes INIT_FIRST = {0x16, 0x04, 0xA4, 0x00, 0xF0, 0x01, 0x55, 0, 0, 0, 0,
                          0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
const Bytes INIT_SECOND = {0x16, 0x04, 0xA4, 0x00, 0xFB, 0x01, 0x00, 0, 0, 0, 0,
                           0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
// _check_output compares these by whole-vector equality, so any difference in length or in a
// single byte counts as an unexpected report.
const Bytes READ_CALIBRATION = {0x17, 0x04, 0xA4, 0x00, 0x24, 0x00, 0x18};
const Bytes LED_ONE = {0x11, 0x10};
const Bytes LEDS_OFF = {0x11, 0x00};
const Bytes MODE_CONTINUOUS = {0x12, 0x04, 0x32};
const Bytes MODE_OFF = {0x12, 0x00, 0x30};

// Writes the high byte at `at` and the low byte at `at + 1`; for example, 2400 is stored as 0x09
// then 0x60. The caller must leave room for both bytes.
void put_big_endian(Bytes& bytes, size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Counts one open on construction. The closed_ flag makes close() idempotent, so an explicit close
// followed by destruction counts one close.
class FakeHidDevice : public HidDevice {
public:
    explicit FakeHidDevice(std::shared_ptr<FakeBoard> board) : board_(std::move(board)) {
        board_->device_opened();
    }
    ~FakeHidDevice() override { close(); }

    void set_nonblocking(bool nonblocking) override { board_->device_set_nonblocking(nonblocking); }
    void write(std::span<const std::uint8_t> report) override { board_->device_write(report); }
    size_t read(std::span<std::uint8_t> buffer, std::optional<std::chrono::milliseconds> timeout) override {
        return board_->device_read(buffer, timeout);
    }
    void close() override {
        if (closed_) return;
        closed_ = true;
        board_->device_closed();
    }

private:
    std::shared_ptr<FakeBoard> board_;
    bool closed_ = false;
};

} // namespace

RawCounts all_cells(std::uint16_t count) {
    return {count, count, count, count};
}

// The counts are written big-endian from byte 3, in the order top-right, bottom-right, top-left,
// bottom-left. A length then cuts or zero-pads the report; for example, 9 keeps everything up to
// top-left and drops bottom-left at bytes 9 to 10.
Bytes data_report(RawCounts counts, std::uint8_t id, std::optional<size_t> length) {
    Bytes report(id == RPT_IN_BTN_EXT19 ? 22 : 11, 0);
    report[0] = id;
    put_big_endian(report, 3, counts.top_right);
    put_big_endian(report, 5, counts.bottom_right);
    put_big_endian(report, 7, counts.top_left);
    put_big_endian(report, 9, counts.bottom_left);
    if (length) report.resize(*length, 0);
    return report;
}

Bytes status_report() {
    return {RPT_IN_STATUS, 0x00, 0x00, 0x02, 0x00, 0x00, 0xC0};
}

// Writes three groups of four 16-bit values at offsets 0, 8 and 16, one group each for kg0, kg17
// and kg34, in cell order TR, BR, TL, BL. For example, bottom-left's kg17 lands in bytes 14 to 15,
// so the block needs at least 24 bytes.
Bytes calibration_block(const BoardCalibration& calibration) {
    Bytes block(CALIBRATION_SIZE, 0);
    const CalibrationData* cells[] = {&calibration.top_right, &calibration.bottom_right,
                                      &calibration.top_left, &calibration.bottom_left};
    for (size_t cell = 0; cell < 4; ++cell) {
        put_big_endian(block, 2 * cell, cells[cell]->kg0);
        put_big_endian(block, 8 + 2 * cell, cells[cell]->kg17);
        put_big_endian(block, 16 + 2 * cell, cells[cell]->kg34);
    }
    return block;
}

// Produces lower-case two-digit bytes joined by single spaces, and an empty string for no bytes;
// the 4-byte buffer holds two digits and the terminator.
std::string hex_dump(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        if (!text.empty()) text.push_back(' ');
        text += hex;
    }
    return text;
}

BoardCalibration uniform_calibration(std::uint16_t kg0, std::uint16_t kg17, std::uint16_t kg34) {
    const CalibrationData cell{.kg0 = kg0, .kg17 = kg17, .kg34 = kg34};
    return {.top_right = cell, .bottom_right = cell, .top_left = cell, .bottom_left = cell};
}

FakeBoard::FakeBoard(std::string path) : path_(std::move(path)) {}

// Replies are built from these values when the calibration read arrives, so a change affects only
// later reads.
void FakeBoard::set_calibration(const BoardCalibration& calibration, std::vector<int> split) {
    std::lock_guard lock(mutex_);
    calibration_ = calibration;
    split_ = std::move(split);
}

void FakeBoard::set_calibration_answer(CalibrationAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

void FakeBoard::queue(Bytes report) {
    std::lock_guard lock(mutex_);
    input_.emplace_back(std::move(report));
}

// A nullopt entry in the queue makes device_read throw once it reaches the front.
void FakeBoard::queue_read_error() {
    std::lock_guard lock(mutex_);
    input_.emplace_back(std::nullopt);
}

size_t FakeBoard::queued() const {
    std::lock_guard lock(mutex_);
    return input_.size();
}

void FakeBoard::fail_writes(bool fail) {
    std::lock_guard lock(mutex_);
    fail_writes_ = fail;
}

// There is no call that turns timed reads back on.
void FakeBoard::stop_answering_timed_reads() {
    std::lock_guard lock(mutex_);
    answers_timed_reads_ = false;
}

// Vanishing makes every handle call throw and makes can_open false; refuse_open only blocks new
// opens.
void FakeBoard::vanish() {
    std::lock_guard lock(mutex_);
    vanished_ = true;
}

void FakeBoard::refuse_open() {
    std::lock_guard lock(mutex_);
    refuses_open_ = true;
}

bool FakeBoard::can_open() const {
    std::lock_guard lock(mutex_);
    return !vanished_ && !refuses_open_;
}

std::vector<Bytes> FakeBoard::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

size_t FakeBoard::writes_of(const Bytes& report) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(writes_.begin(), writes_.end(), report));
}

std::vector<std::string> FakeBoard::protocol_errors() const {
    std::lock_guard lock(mutex_);
    return protocol_errors_;
}

std::vector<std::optional<int>> FakeBoard::read_timeouts() const {
    std::lock_guard lock(mutex_);
    return read_timeouts_;
}

int FakeBoard::opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

int FakeBoard::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

bool FakeBoard::nonblocking() const {
    std::lock_guard lock(mutex_);
    return nonblocking_;
}

// Each new handle resets the mode and the setup progress, so a reopened connection must repeat the
// whole setup sequence.
void FakeBoard::device_opened() {
    std::lock_guard lock(mutex_);
    ++opens_;
    // A fresh connection starts in blocking mode with the extension not yet set up.
    nonblocking_ = false;
    init_step_ = 0;
}

void FakeBoard::device_set_nonblocking(bool nonblocking) {
    std::lock_guard lock(mutex_);
    // The throw comes before the mode is changed, so a vanished device keeps its last mode.
    if (vanished_) throw HidIoError("device vanished");
    nonblocking_ = nonblocking;
}

// The write is recorded before the fail_writes check, so refused writes still show in writes() but
// are never checked; writes on a vanished device are not recorded at all.
void FakeBoard::device_write(std::span<const std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    if (vanished_) throw HidIoError("device vanished");
    const Bytes bytes(report.begin(), report.end());
    writes_.push_back(bytes);
    if (fail_writes_) throw HidIoError("write refused");
    _check_output(bytes);
}

// Runs under the caller's lock. A failure is only recorded and the step still advances, so one bad
// order produces one error rather than a chain. Writing INIT_FIRST again resets the step to 1.
void FakeBoard::_check_output(const Bytes& report) {
    const auto fail = [&](const std::string& why) {
        protocol_errors_.push_back(why + ": " + hex_dump(report));
    };
    if (report == INIT_FIRST) {
        if (nonblocking_) fail("extension set up in non-blocking mode");
        init_step_ = 1;
    } else if (report == INIT_SECOND) {
        if (init_step_ != 1) fail("second extension write before the first");
        init_step_ = 2;
    } else if (report == READ_CALIBRATION) {
        if (init_step_ != 2) fail("calibration read before the extension was set up");
        // The replies queue behind any input the test already queued.
        _answer_calibration_read();
    } else if (report != LED_ONE && report != LEDS_OFF && report != MODE_CONTINUOUS && report != MODE_OFF) {
        fail("unexpected output report");
    }
}

void FakeBoard::_answer_calibration_read() {
    // With none, nothing is queued, so the backend's reads find an empty queue.
    if (answer_ == CalibrationAnswer::none) return;
    if (answer_ == CalibrationAnswer::error_replies) {
        // Size nibble 0, error nibble 8: the register could not be read.
        for (int reply = 0; reply < 3; ++reply)
            input_.emplace_back(Bytes{
                RPT_IN_READ_DATA, 0, 0, 0x08, 0x00, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return;
    }
    // Each entry in split_ becomes one 22-byte reply. The high nibble of byte 3 holds size-1 and
    // bytes 4 to 5 hold 0x0024 plus the running offset. With the default {16, 8}, the first reply
    // carries 0xF0 and 0x0024 and the second 0x70 and 0x0034, which together cover all 24 bytes.
    const Bytes block = calibration_block(calibration_);
    size_t offset = 0;
    for (const int size : split_) {
        Bytes reply(22, 0);
        reply[0] = RPT_IN_READ_DATA;
        reply[3] = static_cast<std::uint8_t>((size - 1) << 4);
        put_big_endian(reply, 4, static_cast<std::uint16_t>(0x0024 + offset));
        for (int i = 0; i < size; ++i, ++offset)
            reply[6 + static_cast<size_t>(i)] = offset < block.size() ? block[offset] : 0;
        input_.emplace_back(std::move(reply));
    }
}

// Every call logs its time-out in milliseconds, or nullopt, before any other check, so calls on a
// vanished device are logged too. An untimed read in blocking mode is recorded as a protocol error
// and returns 0 instead of waiting. Silent timed reads and an empty queue also return 0 and leave
// the queue as it is. A queued error is consumed and thrown. Otherwise the first min(report,
// buffer) bytes are copied and any rest is dropped.
size_t FakeBoard::device_read(std::span<std::uint8_t> buffer,
                              std::optional<std::chrono::milliseconds> timeout) {
    std::lock_guard lock(mutex_);
    read_timeouts_.push_back(timeout ? std::optional<int>(static_cast<int>(timeout->count())) : std::nullopt);
    if (vanished_) throw HidIoError("device vanished");
    if (!timeout && !nonblocking_) {
        protocol_errors_.push_back("a read without a time-out in blocking mode would wait for the board");
        return 0;
    }
    if (timeout && !answers_timed_reads_) return 0;
    if (input_.empty()) return 0;
    std::optional<Bytes> next = std::move(input_.front());
    input_.pop_front();
    if (!next) throw HidIoError("read failed");
    const size_t length = std::min(next->size(), buffer.size());
    std::copy_n(next->begin(), length, buffer.begin());
    return length;
}

void FakeBoard::device_closed() {
    std::lock_guard lock(mutex_);
    ++closes_;
}

// An empty path is taken from the board. When both ids are zero, the entry gets the board's own
// ids and product string.
void FakeHidTransport::add(std::shared_ptr<FakeBoard> board, HidDeviceInfo info) {
    if (info.path.empty()) info.path = board->path();
    if (info.vendor_id == 0 && info.product_id == 0) {
        info.vendor_id = WBB_VID;
        info.product_id = WBB_PID;
        info.product_string = "Nintendo RVL-WBC-01";
    }
    entries_.push_back({std::move(board), std::move(info)});
}

// The entry has no board, so it is listed but skipped by both open methods.
void FakeHidTransport::add_other_device(HidDeviceInfo info) {
    entries_.push_back({nullptr, std::move(info)});
}

// Once set, every later enumerate throws, after first counting the call.
void FakeHidTransport::fail_enumeration(std::string message) {
    enumeration_error_ = std::move(message);
}

// Ids of 0 and 0 list every entry, including non-board devices; otherwise both ids must match
// exactly.
std::vector<HidDeviceInfo> FakeHidTransport::enumerate(std::uint16_t vendor_id, std::uint16_t product_id) {
    ++enumerations_;
    if (enumeration_error_) throw HidIoError(*enumeration_error_);
    std::vector<HidDeviceInfo> listed;
    for (const Entry& entry : entries_) {
        const bool all = vendor_id == 0 && product_id == 0;
        if (all || (entry.info.vendor_id == vendor_id && entry.info.product_id == product_id))
            listed.push_back(entry.info);
    }
    return listed;
}

// The first entry whose ids match decides the result: if that board cannot open, the call returns
// nullptr even when a later matching board could open.
std::unique_ptr<HidDevice> FakeHidTransport::open(std::uint16_t vendor_id, std::uint16_t product_id) {
    for (const Entry& entry : entries_) {
        if (entry.board && entry.info.vendor_id == vendor_id && entry.info.product_id == product_id)
            return entry.board->can_open() ? std::make_unique<FakeHidDevice>(entry.board) : nullptr;
    }
    return nullptr;
}

// Unlike open(), an entry that cannot open is skipped, and the search continues to later entries
// with the same path.
std::unique_ptr<HidDevice> FakeHidTransport::open_path(const std::string& path) {
    for (const Entry& entry : entries_) {
        if (entry.board && entry.info.path == path && entry.board->can_open())
            return std::make_unique<FakeHidDevice>(entry.board);
    }
    return nullptr;
}

} // namespace twk::testing
