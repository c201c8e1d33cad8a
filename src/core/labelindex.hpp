// Positions of element labels in elementdata elemlist.
//
// The index covers the first min(nelem, extent) entries of elemlist; a label
// listed more than once has its first position there.  It is rebuilt on
// demand when the list may have changed since the last build (see
// core/tablewatch.hpp): other storage or extent, another nelem, a write by
// the library (routines that write elemlist in place call `changed()`), or
// a script's write (a view of the list handed out since the last look-up,
// or alive then, and contents that differ from the copy of the last build).
// A position found is checked against the list before it is returned (and
// the index rebuilt when the list no longer holds the label there).
//
// Lookups cost a table access (dense labels) or a hash-table probe (sparse
// ones), independent of the model size; a rebuild costs one pass over the
// list.  Process-wide and unsynchronised, like the tables.
#pragma once

#include "core/array.hpp"

namespace taviro::elementdata::labelindex {

// Position (1-based) of `label` among the first min(nelem, extent) entries of
// elemlist, the first one when it is listed more than once; -1 when it is not
// listed there or elemlist is not allocated.
index_t position(int label);

// Library routines that write elemlist in place call this.
void changed();

}  // namespace taviro::elementdata::labelindex
