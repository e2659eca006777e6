/*
 * Implements MdnsBrowser on Avahi's threaded poll. The constructor creates the event loop, a
 * client and a service browser, then starts the loop's thread. From then on on_browsed starts a
 * resolver for each new service, on_resolved records the first IPv4 address and port, and client
 * or browse failures record the first error text. Both results live in State under its mutex, and
 * found and failure read them from the owner's thread. The destructor stops the loop before
 * freeing the client and loop.
 */
#include "sources/nova/mdns_browser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <mutex>
#include <tuple>

namespace twk {

// Shared by the owner and Avahi's thread. poll, client, type and domain are set in the
// constructor; found and failure are guarded by lock.
struct MdnsBrowser::State {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    std::string type;
    std::string domain;

    mutable std::mutex lock;
    std::optional<ServiceAddress> found;
    std::optional<std::string> failure;

    // Keeps only the first failure, so a later error does not hide the cause.
    void fail(const std::string& text) {
        std::lock_guard guard(lock);
        if (!failure) failure = text;
    }
};

namespace {

void on_client(AvahiClient* client, AvahiClientState state, void* context) {
    auto* self = static_cast<MdnsBrowser::State*>(context);
    if (state == AVAHI_CLIENT_FAILURE) self->fail(avahi_strerror(avahi_client_errno(client)));
}

void on_resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                 const char*, const char*, const char*, const char*, const AvahiAddress* address,
                 uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* context) {
    auto* self = static_cast<MdnsBrowser::State*>(context);
    // Resolver failures and non-IPv4 answers are ignored here; the browse keeps running, and other
    // services may still resolve.
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        std::lock_guard guard(self->lock);
        if (!self->found) self->found = ServiceAddress{text, port};
    }
    // Freed on every event, found or failed, so each resolver lives for one answer.
    avahi_service_resolver_free(resolver);
}

void on_browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                AvahiLookupResultFlags, void* context) {
    auto* self = static_cast<MdnsBrowser::State*>(context);
    if (event == AVAHI_BROWSER_FAILURE) {
        self->fail(avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser))));
        return;
    }
    // Only additions matter; updates and removals are ignored.
    if (event != AVAHI_BROWSER_NEW) return;
    // Resolution is restricted to IPv4, so on_resolved receives dotted IPv4 addresses.
    if (avahi_service_resolver_new(self->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                   static_cast<AvahiLookupFlags>(0), on_resolved, self) == nullptr)
        self->fail(avahi_strerror(avahi_client_errno(self->client)));
}

} // namespace

// "_openlaunch-ws._tcp.local." loses its trailing dot, and the second dot sits before "local",
// giving ("_openlaunch-ws._tcp", "local"). A name with fewer than two dots is returned whole with
// the domain "local".
std::pair<std::string, std::string> split_service_type(const std::string& service_type) {
    std::string name = service_type;
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    // The type is the first two labels ("_service._tcp"); the rest is the domain.
    const size_t first = name.find('.');
    const size_t second = first == std::string::npos ? std::string::npos : name.find('.', first + 1);
    if (second == std::string::npos) return {name, "local"};
    return {name.substr(0, second), name.substr(second + 1)};
}

MdnsBrowser::MdnsBrowser(const std::string& service_type) : state_(std::make_unique<State>()) {
    // Type and domain are kept in State because Avahi is given their c_str pointers.
    std::tie(state_->type, state_->domain) = split_service_type(service_type);
    state_->poll = avahi_threaded_poll_new();
    if (state_->poll == nullptr) throw MdnsError("could not create the mDNS event loop");

    int error = 0;
    state_->client = avahi_client_new(avahi_threaded_poll_get(state_->poll), static_cast<AvahiClientFlags>(0),
                                      on_client, state_.get(), &error);
    if (state_->client == nullptr) {
        avahi_threaded_poll_free(state_->poll);
        throw MdnsError(avahi_strerror(error));
    }
    if (avahi_service_browser_new(state_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, state_->type.c_str(),
                                  state_->domain.c_str(), static_cast<AvahiLookupFlags>(0), on_browsed,
                                  state_.get()) == nullptr ||
        avahi_threaded_poll_start(state_->poll) < 0) {
        // The error text is taken before the client is freed; cleanup happens here because a
        // constructor that throws never runs the destructor.
        const std::string text = avahi_strerror(avahi_client_errno(state_->client));
        avahi_client_free(state_->client);
        avahi_threaded_poll_free(state_->poll);
        throw MdnsError(text);
    }
}

MdnsBrowser::~MdnsBrowser() {
    // Stopping the loop thread first keeps callbacks from touching State while the client is
    // freed.
    avahi_threaded_poll_stop(state_->poll);
    // Freeing the client frees its browser and any resolver still running.
    avahi_client_free(state_->client);
    avahi_threaded_poll_free(state_->poll);
}

std::optional<ServiceAddress> MdnsBrowser::found() const {
    std::lock_guard guard(state_->lock);
    return state_->found;
}

std::optional<std::string> MdnsBrowser::failure() const {
    std::lock_guard guard(state_->lock);
    return state_->failure;
}

} // namespace twk
