/*
 * Writes lines and ends the process; each path runs the host's flush hook first, so output the
 * host buffered comes before these writes.
 */
#include "core/stop.hpp"

#include <cstdio>
#include <cstdlib>

namespace taviro {
namespace {
FlushHook g_flush_hook = nullptr;

void flush_host() {
  if (g_flush_hook) g_flush_hook();
}

void write_line(std::FILE* to, std::string_view line) {
  flush_host();
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}
}  // namespace

void set_stop_flush_hook(FlushHook hook) { g_flush_hook = hook; }

void write_stdout_line(std::string_view line) { write_line(stdout, line); }

void write_stderr_line(std::string_view line) { write_line(stderr, line); }

void stop(int code, std::string_view message) {
  flush_host();
  if (!message.empty()) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  // The STOP notice is written only after stdout is flushed, so it follows the message; exit runs
  // last of all.
  std::fprintf(stderr, "STOP %d\n", code);
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace taviro
