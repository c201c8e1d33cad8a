// Routine objects: the callable attributes of the module objects.
#pragma once

#include "core/frame/py.hpp"
#include "core/frame/routine.hpp"

namespace taviro::frame {

extern PyTypeObject RoutineType;

// A new routine object for `r` (which lives for the process).
PyObject* new_routine_object(const Routine* r);

bool init_routine_type();

}  // namespace taviro::frame
