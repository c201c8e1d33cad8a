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

// True when the calling thread's stack is below the floor under which the
// frame refuses calls (see call.cpp): nested work stops there with
// RecursionError.
bool stack_nearly_used();

}  // namespace taviro::frame
