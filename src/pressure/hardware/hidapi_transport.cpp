/*
 * Adapts the hidapi C library to the HidTransport and HidDevice interfaces. The transport starts
 * the library once per process, lists devices by copying each entry into HidDeviceInfo, and wraps
 * opened handles in HidapiDevice, which owns the handle until close or destruction. Failing calls
 * become a HidIoError carrying the library's error text when it has any, while a failed open gives
 * nothing instead.
 */
#include "pressure/hardware/hid_transport.h"

#include "core/text.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <hidapi.h>
#include <mutex>

namespace twk {

namespace {

// Converts a wide string to UTF-8 one code unit at a time; a null pointer gives an empty string.
std::string utf8_of(const wchar_t* text) {
    if (text == nullptr) return {};
    std::string out;
    for (; *text != L'\0'; ++text) {
        // Anything beyond Unicode is not a character; the rest of the text still is.
        const auto code = static_cast<std::uint32_t>(*text);
        if (code < 0x110000) append_utf8(out, code);
    }
    return out;
}

// The message is the action alone, or the action followed by the library's error text for the
// device when that text is not empty.
std::string error_of(hid_device* device, const char* what) {
    const std::string detail = utf8_of(hid_error(device));
    return detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
}

class HidapiDevice : public HidDevice {
public:
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    ~HidapiDevice() override { close(); }

    void set_nonblocking(bool nonblocking) override {
        if (device_ == nullptr || hid_set_nonblocking(device_, nonblocking ? 1 : 0) != 0)
            throw HidIoError(error_of(device_, "setting the HID read mode failed"));
    }

    void write(std::span<const std::uint8_t> report) override {
        if (device_ == nullptr || hid_write(device_, report.data(), report.size()) < 0)
            throw HidIoError(error_of(device_, "HID write failed"));
    }

    size_t read(std::span<std::uint8_t> buffer, std::optional<std::chrono::milliseconds> timeout) override {
        if (device_ == nullptr) throw HidIoError("HID device is closed");
        // A time-out is clamped to INT_MAX for hidapi's int argument, so 3,000,000,000 ms waits
        // 2,147,483,647 ms; without one, hid_read follows whatever mode set_nonblocking chose.
        const int length =
            timeout ? hid_read_timeout(device_, buffer.data(), buffer.size(),
                                       static_cast<int>(std::min<long long>(timeout->count(), INT_MAX)))
                    : hid_read(device_, buffer.data(), buffer.size());
        if (length < 0) throw HidIoError(error_of(device_, "HID read failed"));
        return static_cast<size_t>(length);
    }

    // Nulling the handle makes a second close, including the destructor's, do nothing, and later
    // reads and writes throw instead of using a released handle.
    void close() override {
        if (device_ != nullptr) hid_close(device_);
        device_ = nullptr;
    }

private:
    hid_device* device_;
};

class HidapiTransport : public HidTransport {
public:
    std::vector<HidDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id) override {
        _init();
        std::vector<HidDeviceInfo> devices;
        hid_device_info* first = hid_enumerate(vendor_id, product_id);
        // Each entry is copied out because hid_free_enumeration releases the whole list; when
        // hid_enumerate finds nothing the vector stays empty.
        for (const hid_device_info* info = first; info != nullptr; info = info->next) {
            devices.push_back({
                .path = info->path != nullptr ? info->path : "",
                .vendor_id = info->vendor_id,
                .product_id = info->product_id,
                .product_string = utf8_of(info->product_string),
            });
        }
        hid_free_enumeration(first);
        return devices;
    }

    std::unique_ptr<HidDevice> open(std::uint16_t vendor_id, std::uint16_t product_id) override {
        _init();
        hid_device* device = hid_open(vendor_id, product_id, nullptr);
        if (device == nullptr) return nullptr;
        return std::make_unique<HidapiDevice>(device);
    }

    std::unique_ptr<HidDevice> open_path(const std::string& path) override {
        _init();
        hid_device* device = hid_open_path(path.c_str());
        if (device == nullptr) return nullptr;
        return std::make_unique<HidapiDevice>(device);
    }

private:
    // hid_init is not safe to race; every later call would do it implicitly otherwise.
    void _init() {
        // call_once also remembers a failed start, so every later call throws again rather than
        // retrying hid_init.
        std::call_once(init_once_, [this] { init_failed_ = hid_init() != 0; });
        if (init_failed_) throw HidIoError(error_of(nullptr, "the HID library could not start"));
    }

    std::once_flag init_once_;
    bool init_failed_ = false;
};

} // namespace

// The function-local static is built on the first call and shared by every caller, which keeps
// _init to one run per process.
std::shared_ptr<HidTransport> hidapi_transport() {
    static const std::shared_ptr<HidTransport> transport = std::make_shared<HidapiTransport>();
    return transport;
}

} // namespace twk
