#pragma once

#include "core/channels.h"
#include "helpers/loopback.h"
#include "sources/nova/link.h"
#include "sources/settings.h"
#include "support/test_support.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace twk::testing {

// Settings that see no environment variable and keep their file under folder.
inline SettingsPlaces settings_places_in(const std::filesystem::path& folder) {
    SettingsPlaces places;
    places.env = env_of({});
    places.home = [folder] { return folder / "home"; };
    places.data_dir = [folder] { return folder / "data"; };
    return places;
}

// A test that runs the launch-monitor link on its own thread and stops it when the test ends.
class LinkWorkerTest : public ::testing::Test {
protected:
    void TearDown() override {
        stop = true;
        if (worker.joinable()) worker.join();
    }

    void run_link(NovaLinkOptions options) {
        options.stop = &stop;
        worker = std::thread([this, options] { websocket_worker(channels, settings, options); });
    }

    TempDir dir;
    ShotSourceSettings settings{settings_places_in(dir.path())};
    Channels channels;
    std::atomic<bool> stop{false};
    std::thread worker;
};

} // namespace twk::testing
