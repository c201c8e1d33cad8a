// Routine objects: the callable attributes of the module objects.
#pragma once

#include "core/frame/py.hpp"
#include "core/frame/routine.hpp"

namespace taviro::frame {

extern PyTypeObject RoutineType;

// A new routine object for `r` (which lives for the process).
PyObject* new_routine_object(const Routine* r);

// The form of routine object `routine` that a module object's type holds:
// a method descriptor of the same routine (an instance of a subtype of the
// routine type), so that `module.routine(...)` is looked up and called like
// a method call.  Reached as an attribute it gives `routine` itself; called
// with its module object (set_routine_owner, borrowed) first, it drops it.
PyObject* new_member_routine(PyObject* routine);
void set_routine_owner(PyObject* member, PyObject* owner);

bool init_routine_type();

// Entry to nested work (a routine call, the conversion of a sequence nested
// in an argument): it counts against the interpreter's recursion limit and,
// whatever that limit is, refuses once the calling thread's stack is below
// the floor (see call.cpp).  False, with RecursionError set, when refused;
// `where` (" while ...") completes the message.  A true result is paired
// with Py_LeaveRecursiveCall, which NestingGuard does.
bool enter_nested(const char* where);

class NestingGuard {
 public:
  explicit NestingGuard(const char* where) : ok_(enter_nested(where)) {}
  ~NestingGuard() {
    if (ok_) Py_LeaveRecursiveCall();
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace taviro::frame
