/*
 * Defines the single nested-material-call counter, starting at zero.
 */
#include "core/materialcall.hpp"

namespace taviro {
int material_calls = 0;
}
