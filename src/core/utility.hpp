// Module `utility`: small stateless array, search and scalar routines used
// throughout the library.  Include this header for the whole module.
#pragma once

#include "core/utility_arrays.hpp"
#include "core/utility_search.hpp"
