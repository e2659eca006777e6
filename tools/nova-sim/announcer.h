#pragma once

#include <functional>
#include <memory>
#include <string>

namespace twk::sim {

// Announces the simulator as a DNS-SD service through the system's Avahi daemon, renaming it
// when another service already holds the name. Without a daemon it reports why and does nothing.
class Announcer {
public:
    using Report = std::function<void(const std::string&)>;

    // interface_index < 0 announces on every interface Avahi uses.
    Announcer(const std::string& name, const std::string& type, int port, int interface_index, Report report);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace twk::sim
