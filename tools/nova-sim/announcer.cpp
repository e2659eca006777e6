/*
 * Announces one DNS-SD service through Avahi on a background event loop and re-announces it under
 * a new name whenever the name collides. The constructor fills a heap-held State, creates a
 * threaded poll and a client, and then starts the poll. From then on, all work runs in the Avahi
 * callbacks on the poll thread: on_client publishes once the daemon is running, and on_group
 * reacts to the group's outcome. Both callbacks and publish share the State through the context
 * pointer, so that State must outlive the poll, which the destructor ensures by stopping the poll
 * first.
 */
#include "announcer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace twk::sim {

// Held through a unique_ptr, so its address, which is given to Avahi as callback context, stays
// fixed for the Announcer's lifetime. Once the poll runs, report is called on Avahi's thread, so
// it must cope with being called alongside the owner's thread.
struct Announcer::State {
    std::string name;
    std::string type;
    int port = 0;
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    Report report;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
};

namespace {

// Declared ahead because the group callback republishes after a collision and publish in turn
// registers that callback.
void publish(Announcer::State& state, AvahiClient* client);

// Replaces state.name with the alternative Avahi derives (for example 'Nova Sim' becomes 'Nova Sim
// #2') and releases the string Avahi allocated, after it has been copied.
void rename(Announcer::State& state) {
    char* next = avahi_alternative_service_name(state.name.c_str());
    state.report("the name '" + state.name + "' is taken; announcing as '" + next + "'");
    state.name = next;
    avahi_free(next);
}

void on_group(AvahiEntryGroup* group, AvahiEntryGroupState group_state, void* context) {
    auto& state = *static_cast<Announcer::State*>(context);
    switch (group_state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        state.report("announced as '" + state.name + "' (" + state.type + ") on port " +
                     std::to_string(state.port));
        break;
    // Another host holds the name: rename, then publish again through the same group, which
    // publish resets before adding the service anew.
    case AVAHI_ENTRY_GROUP_COLLISION:
        rename(state);
        publish(state, avahi_entry_group_get_client(group));
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        state.report(std::string("mDNS announcement failed: ") +
                     avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
    default:
        break;
    }
}

// Takes the client from the caller rather than from state.client, so it also works before the
// constructor has stored the client. The entry group is created on first use and reused
// afterwards; a failure to create it is reported, and the service stays unannounced.
void publish(Announcer::State& state, AvahiClient* client) {
    if (state.group == nullptr) {
        state.group = avahi_entry_group_new(client, on_group, &state);
        if (state.group == nullptr) {
            state.report(std::string("mDNS announcement failed: ") +
                         avahi_strerror(avahi_client_errno(client)));
            return;
        }
    }
    // Clears whatever the group held, so a republish after a collision or host-name change does
    // not add the service twice.
    avahi_entry_group_reset(state.group);
    while (true) {
        const int result = avahi_entry_group_add_service(state.group, state.interface, AVAHI_PROTO_UNSPEC,
                                                         static_cast<AvahiPublishFlags>(0),
                                                         state.name.c_str(), state.type.c_str(), nullptr,
                                                         nullptr, static_cast<uint16_t>(state.port), nullptr);
        // The name is already taken locally: pick the next alternative and try again at once, with
        // no round trip to the daemon.
        if (result == AVAHI_ERR_COLLISION) {
            rename(state);
            continue;
        }
        if (result < 0 || avahi_entry_group_commit(state.group) < 0) {
            state.report(std::string("mDNS announcement failed: ") +
                         avahi_strerror(avahi_client_errno(client)));
        }
        return;
    }
}

// Publishing waits for the running state; a later return to running after re-registration
// publishes again into the reset group.
void on_client(AvahiClient* client, AvahiClientState client_state, void* context) {
    auto& state = *static_cast<Announcer::State*>(context);
    switch (client_state) {
    case AVAHI_CLIENT_S_RUNNING:
        publish(state, client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being (re)negotiated; announce again once it is settled.
        if (state.group != nullptr) avahi_entry_group_reset(state.group);
        break;
    case AVAHI_CLIENT_FAILURE:
        state.report(std::string("mDNS announcement stopped: ") + avahi_strerror(avahi_client_errno(client)));
        break;
    default:
        break;
    }
}

} // namespace

Announcer::Announcer(const std::string& name, const std::string& type, int port, int interface_index,
                     Report report)
    : state_(std::make_unique<State>()) {
    state_->name = name;
    state_->type = type;
    state_->port = port;
    // A negative index maps to AVAHI_IF_UNSPEC, meaning every interface Avahi uses.
    state_->interface = interface_index < 0 ? AVAHI_IF_UNSPEC : interface_index;
    state_->report = std::move(report);
    state_->poll = avahi_threaded_poll_new();
    if (state_->poll == nullptr) {
        state_->report("mDNS announcement unavailable: could not create its event loop");
        return;
    }
    // The client is created with the poll stopped, so its callbacks cannot race this constructor.
    int error = 0;
    state_->client = avahi_client_new(avahi_threaded_poll_get(state_->poll), static_cast<AvahiClientFlags>(0),
                                      on_client, state_.get(), &error);
    if (state_->client == nullptr) {
        state_->report(std::string("mDNS announcement unavailable: ") + avahi_strerror(error));
        return;
    }
    avahi_threaded_poll_start(state_->poll);
}

// The poll is stopped first so that no callback touches State while the client and poll are freed,
// and the client goes before the poll it was created on.
Announcer::~Announcer() {
    if (state_->poll != nullptr) avahi_threaded_poll_stop(state_->poll);
    // Freeing the client withdraws the service and frees its entry group.
    if (state_->client != nullptr) avahi_client_free(state_->client);
    if (state_->poll != nullptr) avahi_threaded_poll_free(state_->poll);
}

} // namespace twk::sim
