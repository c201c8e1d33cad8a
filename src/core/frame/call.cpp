#include "core/frame/call.hpp"

#include <complex>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/frame/convert.hpp"

namespace taviro::frame {

namespace {

constexpr int kMaxArgs = 96;    // arguments of one routine
constexpr int kMaxParams = 100;  // pointers the argument parser may fill

// Per-argument state of one call.  Trivial on purpose: only the slots a
// routine uses are initialised.
struct Slot {
  union {
    int i;
    double d;
    bool b;
    double z[2];  // std::complex<double> layout
  } v;
  PyArrayObject* arr;  // owned
  PyObject* str;       // owned bytes of a character argument
  npy_intp dims[7];
  CharArg chars;
  ArrayArg view;
};

class Call final : public EvalContext {
 public:
  Call(const Routine& r, PyObject* const* objs, const int* overwrite) : r_(r), objs_(objs), overwrite_(overwrite) {
    n_ = static_cast<int>(r.args.size());
    for (int i = 0; i < n_; ++i) {
      slots_[i].arr = nullptr;
      slots_[i].str = nullptr;
      std::memset(&slots_[i].v, 0, sizeof slots_[i].v);
    }
  }
  ~Call() override {
    for (int i = 0; i < n_; ++i) {
      Py_XDECREF(slots_[i].arr);
      Py_XDECREF(slots_[i].str);
    }
  }

  PyObject* run();

  Value scalar(int arg) const override {
    const Arg& a = r_.args[static_cast<std::size_t>(arg)];
    const Slot& s = slots_[arg];
    switch (a.type) {
      case Type::I4: return Value::of_int(s.v.i);
      case Type::F8: return Value::of_real(s.v.d);
      case Type::C16: return Value::of_real(s.v.z[0]);
      case Type::B1: return Value::of_int(s.v.b ? 1 : 0);
      default: return Value::of_int(s.str ? PyBytes_GET_SIZE(s.str) : 0);
    }
  }
  std::int64_t extent(int arg, int dim) const override {
    const Slot& s = slots_[arg];
    if (r_.args[static_cast<std::size_t>(arg)].is_str()) return s.str ? PyBytes_GET_SIZE(s.str) : 0;
    return s.dims[dim];
  }
  int rank(int arg) const override { return r_.args[static_cast<std::size_t>(arg)].rank; }

 private:
  const Routine& r_;
  PyObject* const* objs_;  // per argument: the given object, or null
  const int* overwrite_;   // per argument: the overwrite flag
  int n_;
  Slot slots_[kMaxArgs];

  std::string where(const Arg& a) const {
    return ordinal(a.ordinal) + (a.optional ? " keyword" : " argument");
  }
  bool scalar_in(int idx);
  bool string_arg(int idx);
  bool array_arg(int idx);
  bool fill_default(int idx);
  bool check_extents();
  bool write_back_inplace(int idx);
  PyObject* result(int idx);
};

bool Call::scalar_in(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  Slot& s = slots_[idx];
  PyObject* o = objs_[idx];
  if (a.intent == Intent::Out) return true;  // zero
  if (o) {
    static const char* kind[] = {"int", "double", "complex_double", "int"};
    std::string msg = r_.qualname + "() " + where(a) + " (" + a.name + ") can't be converted to " +
                      kind[static_cast<int>(a.type)];
    bool ok = false;
    switch (a.type) {
      case Type::I4: ok = int_from_object(&s.v.i, o, msg.c_str()); break;
      case Type::F8: ok = double_from_object(&s.v.d, o, msg.c_str()); break;
      case Type::C16: {
        std::complex<double> z;
        ok = complex_from_object(&z, o, msg.c_str());
        s.v.z[0] = z.real();
        s.v.z[1] = z.imag();
        break;
      }
      case Type::B1: ok = logical_from_object(&s.v.b, o, msg.c_str()); break;
      default: break;
    }
    if (!ok) return false;
    if (!a.check.empty() && !a.check.eval(*this).truth()) {
      std::string m = "(" + a.check_text + ") failed for " + where(a) + " " + a.name + ": " + r_.name + ":" + a.name + "=";
      switch (a.type) {
        case Type::F8: m += std::to_string(s.v.d); break;
        case Type::B1: m += std::to_string(s.v.b ? 1 : 0); break;
        case Type::C16: m += std::to_string(s.v.z[0]); break;
        default: m += std::to_string(s.v.i); break;
      }
      PyErr_SetString(g_error, m.c_str());
      return false;
    }
    return true;
  }
  if (a.has_default) {  // omitted optional, or hidden
    Value v = a.dflt.eval(*this);
    switch (a.type) {
      case Type::I4: s.v.i = static_cast<int>(v.integer()); break;
      case Type::F8: s.v.d = v.real(); break;
      case Type::C16: s.v.z[0] = v.real(); s.v.z[1] = 0.0; break;
      case Type::B1: s.v.b = v.truth(); break;
      default: break;
    }
  }
  return true;
}

bool Call::string_arg(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  Slot& s = slots_[idx];
  PyObject* o = objs_[idx];
  long len = a.str_assumed ? -1 : (a.str_len.empty() ? a.str_fixed : static_cast<long>(a.str_len.eval(*this).integer()));
  if (a.intent == Intent::Out || a.intent == Intent::Hide || (!o && !a.has_default)) {
    if (len < 0) len = 0;
    s.str = PyBytes_FromStringAndSize(nullptr, len);
    if (!s.str) return false;
    std::memset(PyBytes_AS_STRING(s.str), a.intent == Intent::Out ? '\0' : ' ', static_cast<std::size_t>(len));
  } else {
    std::string msg = "failed in converting " + where(a) + " `" + a.name + "' of " + r_.qualname + " to C string";
    PyObject* value = o;
    PyObject* literal = nullptr;
    if (!o) {  // default: a quoted literal
      std::string t = a.dflt_text;
      if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"')) t = t.substr(1, t.size() - 2);
      literal = PyUnicode_FromString(t.c_str());
      value = literal;
    }
    s.str = value ? string_from_object(value, len, msg.c_str()) : nullptr;
    Py_XDECREF(literal);
    if (!s.str) return false;
  }
  s.chars = CharArg{PyBytes_AS_STRING(s.str), static_cast<index_t>(PyBytes_GET_SIZE(s.str))};
  return true;
}

bool Call::fill_default(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  Slot& s = slots_[idx];
  const npy_intp n = PyArray_SIZE(s.arr);
  char* data = static_cast<char*>(PyArray_DATA(s.arr));
  auto put = [&](npy_intp k, const Value& v) {
    switch (a.type) {
      case Type::I4: reinterpret_cast<int*>(data)[k] = static_cast<int>(v.integer()); break;
      case Type::F8: reinterpret_cast<double*>(data)[k] = v.real(); break;
      case Type::C16: reinterpret_cast<double*>(data)[2 * k] = v.real(); break;
      case Type::B1: reinterpret_cast<signed char*>(data)[k] = v.truth() ? 1 : 0; break;
      default: data[k] = static_cast<char>(v.integer()); break;
    }
  };
  if (a.dflt_list.empty()) {
    Value v = a.dflt.eval(*this);
    for (npy_intp k = 0; k < n; ++k) put(k, v);
  } else {
    const npy_intp m = static_cast<npy_intp>(a.dflt_list.size());
    for (npy_intp k = 0; k < n && k < m; ++k) put(k, a.dflt_list[static_cast<std::size_t>(k)].eval(*this));
  }
  return true;
}

bool Call::array_arg(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  Slot& s = slots_[idx];
  PyObject* o = objs_[idx];
  for (int k = 0; k < a.rank; ++k)
    s.dims[k] = a.free_dim[static_cast<std::size_t>(k)] ? -1 : static_cast<npy_intp>(a.dims[static_cast<std::size_t>(k)].expr.eval(*this).integer());
  int intent = kArrayIn;
  bool create = a.intent == Intent::Out || a.intent == Intent::Hide || !o;
  if (create) intent = kArrayCreate;
  else if (a.intent == Intent::InPlace) intent = kArrayExact;
  else if (a.intent == Intent::InOut && !overwrite_[idx]) intent = kArrayIn | kArrayCopy;
  s.arr = array_from_object(o, a.type, a.rank, s.dims, intent);
  if (!s.arr) {
    std::string who = a.is_param ? where(a) : std::string("hidden");
    std::string msg = "failed in converting " + who + " `" + a.name + "' of " + r_.qualname + " to C/Fortran array";
    raise_with_cause(msg.c_str());
    return false;
  }
  if (!o && a.is_param && a.has_default) return fill_default(idx);
  return true;
}

// Every dimension of every array against its declared extent, once all
// extents are known: a routine never reads or writes outside an array.
bool Call::check_extents() {
  for (int i = 0; i < n_; ++i) {
    const Arg& a = r_.args[static_cast<std::size_t>(i)];
    if (!a.is_array()) continue;
    const Slot& s = slots_[i];
    for (int k = 0; k < a.rank; ++k) {
      const Dim& d = a.dims[static_cast<std::size_t>(k)];
      if (d.assumed) continue;
      const std::int64_t want = d.expr.eval(*this).integer();
      const std::int64_t got = s.dims[k];
      if (want <= 0) continue;
      if (a.rank == 1 ? got >= want : got == want) continue;
      PyErr_Format(PyExc_ValueError, "%d-th dimension must be fixed to %lld but got %lld\n", k,
                   static_cast<long long>(want), static_cast<long long>(got));
      std::string who = a.is_param ? where(a) : std::string("hidden");
      std::string msg = "failed in converting " + who + " `" + a.name + "' of " + r_.qualname + " to C/Fortran array";
      raise_with_cause(msg.c_str());
      return false;
    }
  }
  return true;
}

bool Call::write_back_inplace(int idx) {
  PyObject* o = objs_[idx];
  if (!o || !PyArray_Check(o)) return true;
  auto* arr = reinterpret_cast<PyArrayObject*>(o);
  if (PyArray_SIZE(arr) < 1 || !PyArray_ISWRITEABLE(arr)) return true;
  PyObject* v = result(idx);
  if (!v) return false;
  int rc = PyArray_SETITEM(arr, static_cast<char*>(PyArray_DATA(arr)), v);
  Py_DECREF(v);
  return rc == 0;
}

PyObject* Call::result(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  Slot& s = slots_[idx];
  if (a.is_array()) {
    Py_INCREF(s.arr);
    return reinterpret_cast<PyObject*>(s.arr);
  }
  switch (a.type) {
    case Type::I4: return PyLong_FromLong(s.v.i);
    case Type::F8: return PyFloat_FromDouble(s.v.d);
    case Type::C16: return PyComplex_FromDoubles(s.v.z[0], s.v.z[1]);
    case Type::B1: return PyLong_FromLong(s.v.b ? 1 : 0);
    default: {
      const char* p = PyBytes_AS_STRING(s.str);
      Py_ssize_t n = PyBytes_GET_SIZE(s.str);
      const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(n));
      return PyBytes_FromStringAndSize(p, nul ? static_cast<const char*>(nul) - p : n);
    }
  }
}

PyObject* Call::run() {
  for (int idx : r_.order) {
    const Arg& a = r_.args[static_cast<std::size_t>(idx)];
    bool ok = a.is_array() ? array_arg(idx) : a.is_str() ? string_arg(idx) : scalar_in(idx);
    if (!ok) return nullptr;
  }
  if (!check_extents()) return nullptr;

  void* argv[kMaxArgs];
  for (int i = 0; i < n_; ++i) {
    const Arg& a = r_.args[static_cast<std::size_t>(i)];
    Slot& s = slots_[i];
    if (a.is_array()) {
      bool assumed = false;
      for (const Dim& d : a.dims) assumed |= d.assumed;
      if (assumed) {
        s.view.data = PyArray_DATA(s.arr);
        for (int k = 0; k < a.rank; ++k) s.view.ext[k] = s.dims[k];
        argv[i] = &s.view;
      } else {
        argv[i] = PyArray_DATA(s.arr);
      }
    } else if (a.is_str()) {
      argv[i] = &s.chars;
    } else {
      argv[i] = &s.v;
    }
  }
  r_.desc->thunk(argv);
  if (PyErr_Occurred()) return nullptr;

  for (int i = 0; i < n_; ++i)
    if (r_.args[static_cast<std::size_t>(i)].intent == Intent::InPlace && !r_.args[static_cast<std::size_t>(i)].is_array())
      if (!write_back_inplace(i)) return nullptr;

  const std::size_t nout = r_.outputs.size();
  if (nout == 0) Py_RETURN_NONE;
  if (nout == 1) return result(r_.outputs[0]);
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(nout));
  if (!tuple) return nullptr;
  for (std::size_t k = 0; k < nout; ++k) {
    PyObject* v = result(r_.outputs[k]);
    if (!v) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(k), v);
  }
  return tuple;
}

// ---------------------------------------------------------------------------
// The routine object.

struct RoutineObject {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  const Routine* routine;
  PyObject* capsule;
};

// Slow path: the interpreter's own argument parser, for keywords, flags and
// every malformed call (its messages are the ones scripts see).
bool parse_general(const Routine& r, PyObject* const* args, std::size_t nargs, PyObject* kwnames,
                   PyObject** objs, int* overwrite) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(nargs));
  if (!tuple) return false;
  for (std::size_t i = 0; i < nargs; ++i) {
    Py_INCREF(args[i]);
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), args[i]);
  }
  PyObject* kw = nullptr;
  if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
    kw = PyDict_New();
    if (!kw) {
      Py_DECREF(tuple);
      return false;
    }
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k)
      PyDict_SetItem(kw, PyTuple_GET_ITEM(kwnames, k), args[nargs + static_cast<std::size_t>(k)]);
  }
  PyObject* given[kMaxParams] = {};
  int flags[kMaxParams] = {};
  void* p[kMaxParams] = {};
  std::size_t np = 0;
  for (std::size_t k = 0; k < r.params.size(); ++k) p[np++] = &given[k];
  for (std::size_t k = 0; k < r.overwrites.size(); ++k) p[np++] = &flags[k];
  int ok = PyArg_ParseTupleAndKeywords(
      tuple, kw, r.format.c_str(), const_cast<char**>(r.kwlist.data()), p[0], p[1], p[2], p[3], p[4], p[5], p[6],
      p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19], p[20], p[21], p[22],
      p[23], p[24], p[25], p[26], p[27], p[28], p[29], p[30], p[31], p[32], p[33], p[34], p[35], p[36], p[37],
      p[38], p[39], p[40], p[41], p[42], p[43], p[44], p[45], p[46], p[47], p[48], p[49], p[50], p[51], p[52],
      p[53], p[54], p[55], p[56], p[57], p[58], p[59], p[60], p[61], p[62], p[63], p[64], p[65], p[66], p[67],
      p[68], p[69], p[70], p[71], p[72], p[73], p[74], p[75], p[76], p[77], p[78], p[79], p[80], p[81], p[82],
      p[83], p[84], p[85], p[86], p[87], p[88], p[89], p[90], p[91], p[92], p[93], p[94], p[95], p[96], p[97],
      p[98], p[99]);
  Py_DECREF(tuple);
  Py_XDECREF(kw);
  if (!ok) return false;
  for (std::size_t k = 0; k < r.params.size(); ++k) objs[r.params[k]] = given[k];
  for (std::size_t k = 0; k < r.overwrites.size(); ++k) overwrite[r.overwrites[k]] = flags[k];
  return true;
}

PyObject* routine_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  const Routine& r = *reinterpret_cast<RoutineObject*>(self)->routine;
  const std::size_t nargs = PyVectorcall_NARGS(nargsf);
  PyObject* objs[kMaxArgs];
  int overwrite[kMaxArgs];
  const std::size_t n = r.args.size();
  for (std::size_t i = 0; i < n; ++i) {
    objs[i] = nullptr;
    overwrite[i] = 0;
  }
  const bool simple = (!kwnames || PyTuple_GET_SIZE(kwnames) == 0) && nargs >= static_cast<std::size_t>(r.n_required) &&
                      nargs <= r.params.size();
  if (simple) {
    for (std::size_t k = 0; k < nargs; ++k) objs[r.params[k]] = args[k];
  } else if (!parse_general(r, args, nargs, kwnames, objs, overwrite)) {
    return nullptr;
  }
  Call call(r, objs, overwrite);
  return call.run();
}

PyObject* routine_get_doc(PyObject* self, void*) {
  return PyUnicode_FromString(reinterpret_cast<RoutineObject*>(self)->routine->doc.c_str());
}

PyObject* routine_get_cpointer(PyObject* self, void*) {
  auto* o = reinterpret_cast<RoutineObject*>(self);
  Py_INCREF(o->capsule);
  return o->capsule;
}

PyObject* routine_get_name(PyObject* self, void*) {
  return PyUnicode_FromString(reinterpret_cast<RoutineObject*>(self)->routine->name.c_str());
}

PyObject* routine_repr(PyObject* self) {
  const Routine* r = reinterpret_cast<RoutineObject*>(self)->routine;
  return PyUnicode_FromFormat("<routine %s>", r->qualname.c_str());
}

void routine_dealloc(PyObject* self) {
  Py_XDECREF(reinterpret_cast<RoutineObject*>(self)->capsule);
  Py_TYPE(self)->tp_free(self);
}

PyGetSetDef routine_getset[] = {
    {"__doc__", routine_get_doc, nullptr, nullptr, nullptr},
    {"_cpointer", routine_get_cpointer, nullptr, nullptr, nullptr},
    {"__name__", routine_get_name, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject RoutineType = {PyVarObject_HEAD_INIT(nullptr, 0)};

bool init_routine_type() {
  RoutineType.tp_name = "_taviro.routine";
  RoutineType.tp_basicsize = sizeof(RoutineObject);
  RoutineType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL;
  RoutineType.tp_vectorcall_offset = offsetof(RoutineObject, vectorcall);
  RoutineType.tp_call = PyVectorcall_Call;
  RoutineType.tp_dealloc = routine_dealloc;
  RoutineType.tp_repr = routine_repr;
  RoutineType.tp_getset = routine_getset;
  return PyType_Ready(&RoutineType) == 0;
}

PyObject* new_routine_object(const Routine* r) {
  auto* o = PyObject_New(RoutineObject, &RoutineType);
  if (!o) return nullptr;
  o->vectorcall = reinterpret_cast<vectorcallfunc>(routine_vectorcall);
  o->routine = r;
  o->capsule = PyCapsule_New(r->desc->address, r->capsule_name.c_str(), nullptr);
  if (!o->capsule) {
    Py_DECREF(o);
    return nullptr;
  }
  return reinterpret_cast<PyObject*>(o);
}

}  // namespace taviro::frame
