// Calls through the module frame, counted: the frame allocates nothing on
// the heap per call.  The program embeds the interpreter the module was
// built for, imports the module from the build tree and counts every
// allocation of the C++ allocation operators (the interpreter's own objects,
// the arguments and results, come from its allocator and are not counted)
// while each kind of call runs many times.
#include <Python.h>

#include <cstdio>

#include "alloc_count.hpp"
#include "check.hpp"

namespace {

// Every way of passing arguments the frame has a short path for, and the
// general parser behind them.
const char* kCalls = R"(
import numpy as np
import _taviro

m, tl = _taviro.math, _taviro.toplevel

def F(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))

a6, b6, m6 = F(np.arange(6.0)), F(np.ones(6)), F(np.eye(6))
ply = F([140e3, 10e3, 9e3, 0.3, 0.28, 0.45, 5e3, 4.5e3, 3.5e3])
z6, z3, z1, eye = F(np.zeros(6)), F(np.zeros(3)), F([0.0]), F(np.eye(3))
stress, statev, tm, js = F(np.zeros(6)), F(np.zeros(40)), F([0.0, 0.0]), F([1, 1, 1, 0], np.int32)
umat = (stress, statev, 0.0, 0.0, 0.0, 0.0, z6, z6, 0.0, z6, z6, tm, 0.1, 0.0, 0.0, z1, z1, "PLY", 3, 3, ply, z3,
        eye, 1.0, 1.0, eye, eye, 1, 1, 1, 1, js, 1)
coords = np.zeros((1, 2, 3), order="F")
coords[0, 1, 2] = 1.0
u, z = F(np.full((1, 6), 1e-3)), F(np.zeros((1, 6)))
truss = (2, F([210e3, 7.8e-9, 12.5]), F([0], np.int32), coords, u, z, z, z, 0, F([1], np.int32), F([0.0, 0.0]), 0.0,
         1e-6, 1e-6, 1, 1, F([17, 1, 2, 0, 0], np.int32), 1.0, np.zeros((1, 2, 1, 2), order="F"), 0, np.zeros(1))
sv, en = F(np.zeros((1, 2))), F(np.zeros((1, 12)))

def root(fa, d0, a, args, nfun, na=0):
    return a * a - 2.0, 2.0 * a

def shifted(fa, d0, a, args, nfun, na, c):
    return (a * a - c,)

CALLS = {
    "positional": lambda: m.dotproduct(a6, b6),
    "keyword": lambda: m.dotproduct(a6, b=b6, l=6),
    "copy of a row-major array": lambda: m.matrixvectorproduct(np.ascontiguousarray(m6), b6),
    "in/out copy": lambda: m.vectorsum(a6, b6),
    "overwrite flag by position": lambda: m.vectorsum(z6, z6, 6, 1),
    "all arguments by position": lambda: tl.umat_lamina(*umat, 6, 40, 9, 1, 1),
    "keywords from a dict": lambda: tl.umat_lamina(*umat, ntens=6, nprops=9, overwrite_statev=1),
    "constant default": lambda: _taviro.mccollection.mcrckpuck(-60.0, 0.0, 30.0, 0.0, 0.0, 50.0, 200.0, 80.0),
    "appended state given": lambda: tl.vuel_truss(*truss, svars=sv, energy=en, overwrite_svars=1),
    "appended state left out": lambda: tl.vuel_truss(*truss),
    "callback": lambda: m.bdsafe(root, 0.0, 2.0, a6, 1e-12, 100, 0),
    "callback with extra arguments by position": lambda: m.bdsafe(shifted, 0.0, 2.0, a6, 1e-12, 100, 0, 6, (3.0,)),
    "general parser": lambda: m.vectorsum(z6, z6, overwrite_a=np.int64(1)),
}
)";

PyObject* calls() {
  PyObject* main = PyImport_AddModule("__main__");
  return main ? PyDict_GetItemString(PyModule_GetDict(main), "CALLS") : nullptr;
}

}  // namespace

TEST(calls_through_the_frame_do_not_allocate) {
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  // The interpreter the module was built for: its prefix finds numpy.
  PyConfig_SetBytesString(&config, &config.program_name, TAVIRO_PYTHON);
  const PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  CHECK(!PyStatus_Exception(status));
  if (PyStatus_Exception(status)) return;
  const bool ready = PyRun_SimpleString("import sys; sys.path.insert(0, '" TAVIRO_MODULE_DIR "')") == 0 &&
                     PyRun_SimpleString(kCalls) == 0 && calls();
  CHECK(ready);
  if (ready) {
    Py_ssize_t pos = 0;
    PyObject *name, *fn;
    while (PyDict_Next(calls(), &pos, &name, &fn)) {
      const char* text = PyUnicode_AsUTF8(name);
      bool ok = true;
      for (int k = 0; k < 50 && ok; ++k) {  // first calls may set up what later ones reuse
        PyObject* r = PyObject_CallNoArgs(fn);
        ok = r != nullptr;
        Py_XDECREF(r);
      }
      const long before = g_allocations;
      for (int k = 0; k < 500 && ok; ++k) {
        PyObject* r = PyObject_CallNoArgs(fn);
        ok = r != nullptr;
        Py_XDECREF(r);
      }
      const long allocated = g_allocations - before;
      if (!ok) PyErr_Print();
      if (!ok || allocated != 0) std::printf("%s: %s, %ld allocations\n", text, ok ? "ran" : "failed", allocated);
      CHECK(ok);
      CHECK(allocated == 0);
    }
  }
  Py_FinalizeEx();
}

int main() { return check::run_all(); }
