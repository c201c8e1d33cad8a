// Ending the process.
//
// Every path that ends the process goes through stop(): the message (if any)
// goes to standard output, the notice "STOP n" to standard error, and the
// process exits with status n.  A host (the Python frame) can install a hook
// that flushes its own buffered streams first, so output keeps its order.
#pragma once

#include <string_view>

namespace taviro {

using FlushHook = void (*)();

// Installs the hook run before anything is written by stop().
void set_stop_flush_hook(FlushHook hook);

// Writes `message` (when not empty) as one line to standard output, then
// "STOP <code>" to standard error, and ends the process with status `code`.
[[noreturn]] void stop(int code, std::string_view message = {});

// Writes one line to standard output, after flushing the host's streams.
// Used by the routines that print diagnostics or messages before a stop.
void write_stdout_line(std::string_view line);

// The same on standard error: the reason for a stop that must be seen
// whatever the routine's own output settings are.
void write_stderr_line(std::string_view line);

}  // namespace taviro
