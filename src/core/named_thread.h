#pragma once

#include <functional>
#include <string>

namespace twk {

// Starts a daemon thread that the system lists under name (cut to the 15 characters a thread
// name may have): the process never waits for it and ends whatever it is doing. Whatever fn
// lets escape is reported on the console as the thread's end, never as the end of the process.
void start_named_thread(std::string name, std::function<void()> fn);

} // namespace twk
