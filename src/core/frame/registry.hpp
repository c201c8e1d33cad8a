// The descriptor tables registered by the library's *_api.cpp files.
#pragma once

#include <string>
#include <vector>

#include "core/frame/descriptor.hpp"

namespace taviro::frame {

struct Table {
  std::string module;
  int order;
  const RoutineDesc* routines;  // one of routines / variables is set
  const VariableDesc* variables;
  std::size_t count;
};

// Every registered table, in registration order (unsorted).
const std::vector<Table>& registered_tables();

// The module objects of `_taviro` (or of the extension module named by
// TAVIRO_EXTENSION when the frame is built for another one), in declaration
// order.
const std::vector<std::string>& module_names();

}  // namespace taviro::frame
