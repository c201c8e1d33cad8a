// Material calls in progress.  The solver-convention adapters and the user
// materials count themselves in and out; the end-of-job release refuses to
// free the shared tables while any material call is running (a callee that
// ends the job from inside an adapter would otherwise leave the caller with
// tables that vanished under it).
#pragma once

namespace taviro {

// Depth of nested material calls on this process.
extern int material_calls;

struct MaterialCallScope {
  MaterialCallScope() { ++material_calls; }
  ~MaterialCallScope() { --material_calls; }
  MaterialCallScope(const MaterialCallScope&) = delete;
  MaterialCallScope& operator=(const MaterialCallScope&) = delete;
};

// Thrown by a routine that refuses the call as a whole; the Python frame
// turns it into `_taviro.error` with the message (no outputs).
struct CallRefused {
  const char* message;
};

}  // namespace taviro
