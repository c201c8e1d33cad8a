// Python and numpy headers for the frame's translation units.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define PY_ARRAY_UNIQUE_SYMBOL taviro_frame_ARRAY_API
#ifndef TAVIRO_FRAME_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>
