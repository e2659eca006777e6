/*
 * Runs fn on a detached, named thread, logging whatever it throws.
 */
#include "core/named_thread.h"

#include "core/text.h"

#include <pthread.h>
#include <thread>

namespace twk {

void start_named_thread(std::string name, std::function<void()> fn) {
    std::thread([name = std::move(name), fn = std::move(fn)] {
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
        try {
            fn();
        } catch (...) {
            console("[!] The " + name + " thread stopped: " + error_text(std::current_exception()));
        }
    }).detach();
}

} // namespace twk
