#include "core/frame/call.hpp"

#include <alloca.h>
#include <pthread.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/frame/convert.hpp"

namespace taviro::frame {

namespace {

constexpr int kMaxArgs = kMaxRoutineArgs;
constexpr int kMaxParams = kMaxParserPointers;

// Per-argument state of one call.  Trivial on purpose: only the slots a
// routine uses are initialised.
class Call;
struct Slot;

// A callback in use during one call: what the library calls through.
struct CallbackState : CallbackArg {
  const Routine* owner;
  const Arg* arg;
  PyObject* callable;  // borrowed: alive for the whole call
  PyObject* extra;     // borrowed tuple, or null
  int k;               // leading callback arguments the callable takes
  int n_extra;         // extra arguments passed after them (k + n_extra values in all)
  const Slot* slots;   // the call's arguments: owners of the arrays handed out
  int n_slots;
};

// Kept small: a call's slots live on the C stack of every nesting level.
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
  union {  // by the argument's class
    CharArg chars;
    ArrayArg view;
    CallbackState callback;
  };
};

// Thrown through the library routine when a Python callable failed; the
// routine is abandoned and the pending Python exception propagates.
struct CallbackFailed {};

class Call final : public EvalContext {
 public:
  // `slots` has room for one Slot per argument of `r`.
  Call(const Routine& r, PyObject* const* objs, const int* overwrite, PyObject* const* extras, Slot* slots)
      : r_(r), objs_(objs), overwrite_(overwrite), extras_(extras), slots_(slots) {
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
  PyObject* const* extras_;  // per argument: a callback's extra-argument tuple
  Slot* slots_;
  int n_;

  std::string where(const Arg& a) const {
    return ordinal(a.ordinal) + (a.optional ? " keyword" : " argument");
  }
  bool scalar_in(int idx);
  bool callback_arg(int idx);
  bool string_arg(int idx);
  bool array_arg(int idx);
  bool extents_not_negative(int idx);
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
  if (a.has_default && !a.dflt_list.empty()) {  // complex [re, im]
    s.v.z[0] = a.dflt_list[0].eval(*this).real();
    s.v.z[1] = a.dflt_list[1].eval(*this).real();
  } else if (a.has_default) {  // omitted optional, or hidden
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

// ---------------------------------------------------------------------------
// Callbacks.

// Extents and scalars inside a callback's argument list, read from the
// values the library passes.
class CallbackContext final : public EvalContext {
 public:
  CallbackContext(const Routine& cb, void* const* argv) : cb_(cb), argv_(argv) {}
  Value scalar(int arg) const override {
    const Arg& a = cb_.args[static_cast<std::size_t>(arg)];
    const void* p = argv_[arg];
    switch (a.type) {
      case Type::I4: return Value::of_int(*static_cast<const int*>(p));
      case Type::F8: return Value::of_real(*static_cast<const double*>(p));
      case Type::C16: return Value::of_real(static_cast<const double*>(p)[0]);
      case Type::B1: return Value::of_int(*static_cast<const bool*>(p) ? 1 : 0);
      default: return Value::of_int(0);
    }
  }
  std::int64_t extent(int arg, int dim) const override {
    const Arg& a = cb_.args[static_cast<std::size_t>(arg)];
    if (a.is_str()) return static_cast<const CharArg*>(argv_[arg])->len;
    if (dim >= a.rank || a.dims[static_cast<std::size_t>(dim)].assumed) return 0;
    std::int64_t e = a.dims[static_cast<std::size_t>(dim)].expr.eval(*this).integer();
    return e < 0 ? 0 : e;
  }
  int rank(int arg) const override { return cb_.args[static_cast<std::size_t>(arg)].rank; }

 private:
  const Routine& cb_;
  void* const* argv_;
};

[[noreturn]] void callback_failed(const CallbackState& st, const char* why) {
  PySys_WriteStderr("%s\n", why);
  PySys_WriteStderr("Call-back %s of %s failed.\n", st.arg->name.c_str(), st.owner->qualname.c_str());
  throw CallbackFailed{};
}

PyObject* callback_value(const Arg& a, void* slot) {
  switch (a.type) {
    case Type::I4: return PyLong_FromLong(*static_cast<const int*>(slot));
    case Type::F8: return PyFloat_FromDouble(*static_cast<const double*>(slot));
    case Type::C16: {
      const double* z = static_cast<const double*>(slot);
      return PyComplex_FromDoubles(z[0], z[1]);
    }
    case Type::B1: return PyLong_FromLong(*static_cast<const bool*>(slot) ? 1 : 0);
    case Type::Str: {
      const auto* c = static_cast<const CharArg*>(slot);
      return PyUnicode_DecodeLatin1(c->data, c->len, nullptr);
    }
    default: Py_RETURN_NONE;
  }
}

// The array of the call that holds the `nbytes` bytes at `data`, or null
// when that memory is the routine's own (its locals and work space).
PyArrayObject* owner_of(const CallbackState& st, const void* data, npy_intp nbytes) {
  const auto p = reinterpret_cast<std::uintptr_t>(data);
  for (int i = 0; i < st.n_slots; ++i) {
    PyArrayObject* arr = st.slots[i].arr;
    if (!arr) continue;
    const auto b = reinterpret_cast<std::uintptr_t>(PyArray_DATA(arr));
    if (p >= b && p - b + static_cast<std::uintptr_t>(nbytes) <= static_cast<std::uintptr_t>(PyArray_NBYTES(arr)))
      return arr;
  }
  return nullptr;
}

// An array (or in-place scalar) of the library, handed to the callable as a
// writeable column-major array.  Memory of one of the call's arrays is
// viewed, and the view keeps that array alive.  The routine's own memory
// lives only until the routine returns, so the callable gets a copy of it;
// `*copied` tells the caller to copy the values back after the callable
// returns, so that its changes still reach the routine.
PyObject* callback_view(const CallbackState& st, int idx, void* data, const CallbackContext& ctx, bool* copied) {
  const Routine& cb = *st.arg->callback;
  const Arg& a = cb.args[static_cast<std::size_t>(idx)];
  npy_intp dims[7];
  npy_intp nbytes = a.type == Type::C16 ? 16 : a.type == Type::F8 ? 8 : a.type == Type::I4 ? 4 : 1;
  for (int k = 0; k < a.rank; ++k) {
    dims[k] = ctx.extent(idx, k);
    nbytes *= dims[k];
  }
  *copied = false;
  if (PyArrayObject* owner = owner_of(st, data, nbytes)) {
    PyObject* v = PyArray_New(&PyArray_Type, a.rank, dims, numpy_type(a.type), nullptr, data, 0, NPY_ARRAY_FARRAY,
                              nullptr);
    if (!v) return nullptr;
    Py_INCREF(owner);
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(v), reinterpret_cast<PyObject*>(owner)) < 0) {
      Py_DECREF(v);
      return nullptr;
    }
    return v;
  }
  PyObject* v = PyArray_New(&PyArray_Type, a.rank, dims, numpy_type(a.type), nullptr, nullptr, 0, NPY_ARRAY_FARRAY,
                            nullptr);
  if (!v) return nullptr;
  std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(v)), data, static_cast<std::size_t>(nbytes));
  *copied = true;
  return v;
}

void dispatch_python(CallbackArg* self, void* const* argv) {
  auto& st = *static_cast<CallbackState*>(self);
  const Routine& cb = *st.arg->callback;
  CallbackContext ctx(cb, argv);
  const Py_ssize_t e = st.n_extra;
  PyObject* args = PyTuple_New(st.k + e);
  if (!args) callback_failed(st, "could not build the argument tuple of the call-back");
  bool copies = false;
  // Per item: bytes to copy back (0: not a copy).
  auto* copy_bytes = static_cast<npy_intp*>(alloca(sizeof(npy_intp) * static_cast<std::size_t>(st.k + 1)));
  for (int j = 0; j < st.k; ++j) {
    const int idx = cb.params[static_cast<std::size_t>(j)];
    const Arg& a = cb.args[static_cast<std::size_t>(idx)];
    bool copied = false;
    PyObject* v = (a.is_array() || a.intent == Intent::InPlace) ? callback_view(st, idx, argv[idx], ctx, &copied)
                                                                 : callback_value(a, argv[idx]);
    if (!v) {
      Py_DECREF(args);
      callback_failed(st, "could not pass an argument to the call-back");
    }
    copy_bytes[j] = copied ? PyArray_NBYTES(reinterpret_cast<PyArrayObject*>(v)) : 0;
    copies |= copied;
    PyTuple_SET_ITEM(args, j, v);
  }
  for (Py_ssize_t j = 0; j < e; ++j) {
    PyObject* v = PyTuple_GET_ITEM(st.extra, j);
    Py_INCREF(v);
    PyTuple_SET_ITEM(args, st.k + j, v);
  }
  PyObject* ret = PyObject_Call(st.callable, args, nullptr);
  if (ret && copies) {  // the callable's changes reach the routine
    for (int j = 0; j < st.k; ++j) {
      if (copy_bytes[j] == 0) continue;
      auto* arr = reinterpret_cast<PyArrayObject*>(PyTuple_GET_ITEM(args, j));
      const npy_intp n = std::min(copy_bytes[j], PyArray_NBYTES(arr));  // even if the callable resized it
      std::memcpy(argv[cb.params[static_cast<std::size_t>(j)]], PyArray_DATA(arr), static_cast<std::size_t>(n));
    }
  }
  Py_DECREF(args);
  if (!ret) callback_failed(st, "call-back function raised an exception: no value returned");

  // Take back what the callable returns, in the order of the callback's
  // return objects: None is no value, a tuple its items, anything else one.
  const std::size_t nout = cb.outputs.size();
  if (nout == 0 || ret == Py_None) {
    Py_DECREF(ret);
    return;
  }
  PyObject* items = ret;
  if (!PyTuple_Check(ret)) {
    items = PyTuple_Pack(1, ret);
    Py_DECREF(ret);
  }
  if (!items) callback_failed(st, "could not read the values returned by the call-back");
  const std::size_t given = static_cast<std::size_t>(PyTuple_GET_SIZE(items));
  for (std::size_t j = 0; j < nout && j < given; ++j) {
    const int idx = cb.outputs[j];
    const Arg& a = cb.args[static_cast<std::size_t>(idx)];
    PyObject* item = PyTuple_GET_ITEM(items, static_cast<Py_ssize_t>(j));
    if (a.is_array()) {
      npy_intp dims[7];
      for (int k = 0; k < a.rank; ++k) dims[k] = ctx.extent(idx, k);
      PyArrayObject* arr = array_from_object(item, a.type, a.rank, dims, kArrayIn);
      if (!arr) {
        Py_DECREF(items);
        std::string why = "array item " + a.name + " returned by the call-back did not convert";
        callback_failed(st, why.c_str());
      }
      std::memcpy(argv[idx], PyArray_DATA(arr), static_cast<std::size_t>(PyArray_NBYTES(arr)));
      Py_DECREF(arr);
      continue;
    }
    std::string msg = "failed to take back output " + a.name + " of call-back " + st.arg->name + " of " + st.owner->qualname;
    bool ok = false;
    switch (a.type) {
      case Type::I4: ok = int_from_object(static_cast<int*>(argv[idx]), item, msg.c_str()); break;
      case Type::C16: {
        std::complex<double> z;
        ok = complex_from_object(&z, item, msg.c_str());
        if (ok) std::memcpy(argv[idx], &z, sizeof z);
        break;
      }
      case Type::B1: ok = logical_from_object(static_cast<bool*>(argv[idx]), item, msg.c_str()); break;
      default: ok = double_from_object(static_cast<double*>(argv[idx]), item, msg.c_str()); break;
    }
    if (!ok) {
      Py_DECREF(items);
      callback_failed(st, msg.c_str());
    }
  }
  Py_DECREF(items);
}

// Positional parameters and defaults that a callable declares.
void declared_parameters(PyObject* f, int n_default, int* p, int* d) {
  PyObject* func = f;
  int drop = 0;
  if (PyMethod_Check(f)) {
    func = PyMethod_GET_FUNCTION(f);
    drop = 1;
  }
  *p = n_default;
  *d = 0;
  if (!PyFunction_Check(func)) return;
  PyObject* count = PyObject_GetAttrString(PyFunction_GET_CODE(func), "co_argcount");
  if (!count) {
    PyErr_Clear();
    return;
  }
  *p = static_cast<int>(PyLong_AsLong(count)) - drop;
  Py_DECREF(count);
  PyObject* defaults = PyFunction_GET_DEFAULTS(func);
  *d = defaults ? static_cast<int>(PyTuple_GET_SIZE(defaults)) : 0;
}

bool Call::callback_arg(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  const Routine& cb = *a.callback;
  CallbackState& st = slots_[idx].callback;
  PyObject* o = objs_[idx];
  PyObject* extra = extras_[idx];
  st.function = nullptr;
  st.dispatch = &dispatch_python;
  st.owner = &r_;
  st.arg = &a;
  st.callable = o;
  st.extra = extra;
  st.k = 0;
  st.n_extra = 0;
  st.slots = slots_;
  st.n_slots = n_;
  const int e = extra ? static_cast<int>(PyTuple_GET_SIZE(extra)) : 0;
  const std::string refuse = "failed in processing argument list for call-back " + a.name + ".";
  auto refused = [&]() {
    PyErr_SetString(g_error, refuse.c_str());
    return false;
  };
  if (PyCapsule_CheckExact(o)) {
    if (e > 0) {
      PySys_WriteStderr("call-back %s: a capsule cannot be used with an extra-argument tuple\n", a.name.c_str());
      return refused();
    }
    // Only a compiled routine with exactly the callback's parameter list may
    // be called through a capsule; the name of a capsule made by this module
    // ends with that list.
    const char* name = PyCapsule_GetName(o);
    const std::string want = ":" + cb.tokens;
    std::string got = name ? name : "";
    if (got.size() < want.size() || got.compare(got.size() - want.size(), want.size(), want) != 0) {
      PySys_WriteStderr("call-back %s: the capsule does not hold a routine with the argument list %s\n",
                        a.name.c_str(), cb.tokens.c_str());
      return refused();
    }
    st.function = PyCapsule_GetPointer(o, name);
    if (!st.function) {
      PyErr_Clear();
      return refused();
    }
    return true;
  }
  if (!PyCallable_Check(o)) {
    PySys_WriteStderr("call-back %s: an object of type %s is not callable\n", a.name.c_str(), Py_TYPE(o)->tp_name);
    return refused();
  }
  const int n = static_cast<int>(cb.params.size());
  int p = 0, d = 0;
  declared_parameters(o, n + e, &p, &d);
  const int size = std::min(n + e, p);
  if (size < p - d) {
    PySys_WriteStderr("call-back %s needs more arguments than it can be given: S=%d, P=%d, D=%d\n", a.name.c_str(),
                      size, p, d);
    return refused();
  }
  // The first k routine arguments, then the extra arguments: size values.
  st.k = std::max(size - e, 0);
  st.n_extra = size - st.k;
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
    std::string msg = "failed in converting " + where(a) + " `" + a.name + "' of " + r_.qualname +
                      " to C string: the value could not be converted";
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
  // A check on a given text (e.g. len(path)<=256 on an assumed-length path)
  // refuses the call instead of letting the library see a cut text.
  if (o && !a.check.empty() && !a.check.eval(*this).truth()) {
    std::string m = "(" + a.check_text + ") failed for " + where(a) + " " + a.name + ": " + r_.name + ":" + a.name +
                    " has " + std::to_string(PyBytes_GET_SIZE(s.str)) + " characters";
    PyErr_SetString(g_error, m.c_str());
    return false;
  }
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

// An array the frame creates: refused when an extent argument its extents
// use is negative, even where the whole expression is not (nx + ny with
// nx = -1 would otherwise give an array smaller than the routine fills).
bool Call::extents_not_negative(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  const Slot& s = slots_[idx];
  for (int e : a.extent_refs) {
    const int v = slots_[e].v.i;
    if (v >= 0) continue;
    std::string m = "failed to create intent(cache|hide)|optional array-- must have defined dimensions but got (";
    for (int k = 0; k < a.rank; ++k) m += std::to_string(static_cast<long long>(s.dims[k])) + ",";
    m += ") from " + r_.args[static_cast<std::size_t>(e)].name + "=" + std::to_string(v);
    PyErr_SetString(PyExc_ValueError, m.c_str());
    std::string who = a.is_param ? where(a) : std::string("hidden");
    std::string msg = "failed in converting " + who + " `" + a.name + "' of " + r_.qualname + " to C/Fortran array";
    raise_with_cause(msg.c_str());
    return false;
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
  if (create && !extents_not_negative(idx)) return false;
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
    bool ok = a.is_callback() ? callback_arg(idx)
              : a.is_array()  ? array_arg(idx)
              : a.is_str()    ? string_arg(idx)
                              : scalar_in(idx);
    if (!ok) return nullptr;
  }
  if (!check_extents()) return nullptr;

  void** argv = static_cast<void**>(alloca(sizeof(void*) * static_cast<std::size_t>(n_ + 1)));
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
    } else if (a.is_callback()) {
      argv[i] = static_cast<CallbackArg*>(&s.callback);
    } else {
      argv[i] = &s.v;
    }
  }
  try {
    r_.desc->thunk(argv);
  } catch (const CallbackFailed&) {
    return nullptr;  // the callable's exception is pending
  }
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
                   PyObject** objs, int* overwrite, PyObject** extras) {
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
  PyObject* extra[kMaxParams] = {};
  int flags[kMaxParams] = {};
  void* p[kMaxParams] = {};
  std::size_t np = 0;
  for (std::size_t k = 0; k < r.params.size(); ++k) p[np++] = &given[k];
  for (std::size_t k = 0; k < r.callbacks.size(); ++k) {
    p[np++] = &PyTuple_Type;
    p[np++] = &extra[k];
  }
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
  for (std::size_t k = 0; k < r.callbacks.size(); ++k) extras[r.callbacks[k]] = extra[k];
  for (std::size_t k = 0; k < r.overwrites.size(); ++k) overwrite[r.overwrites[k]] = flags[k];
  return true;
}

// Calls nest through callbacks (and through conversions that run Python
// code), each level on the C stack.  Besides the interpreter's recursion
// limit, a call is refused when the thread's stack is nearly used up, so
// that deep nesting ends in RecursionError whatever the limit is set to.
constexpr std::size_t kStackReserve = 256 * 1024;

const char* stack_floor() {
  thread_local const char* floor = nullptr;
  thread_local bool known = false;
  if (!known) {
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 2 * kStackReserve)
        floor = static_cast<const char*>(addr) + kStackReserve;
      pthread_attr_destroy(&attr);
    }
  }
  return floor;
}

struct NestingGuard {
  bool ok;
  NestingGuard() : ok(false) {
    if (Py_EnterRecursiveCall(" while calling a _taviro routine")) return;
    const char* floor = stack_floor();
    if (floor && static_cast<const char*>(__builtin_frame_address(0)) < floor) {
      Py_LeaveRecursiveCall();
      PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while calling a _taviro routine "
                                            "(the C stack is nearly used up)");
      return;
    }
    ok = true;
  }
  ~NestingGuard() {
    if (ok) Py_LeaveRecursiveCall();
  }
};

PyObject* routine_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  NestingGuard nesting;
  if (!nesting.ok) return nullptr;
  const Routine& r = *reinterpret_cast<RoutineObject*>(self)->routine;
  const std::size_t nargs = PyVectorcall_NARGS(nargsf);
  // Per-call state sized to the routine, on the stack (no heap allocation).
  const std::size_t n = r.args.size();
  auto** objs = static_cast<PyObject**>(alloca(sizeof(PyObject*) * (n + 1)));
  auto** extras = static_cast<PyObject**>(alloca(sizeof(PyObject*) * (n + 1)));
  int* overwrite = static_cast<int*>(alloca(sizeof(int) * (n + 1)));
  Slot* slots = static_cast<Slot*>(alloca(sizeof(Slot) * (n + 1)));
  for (std::size_t i = 0; i < n; ++i) {
    objs[i] = nullptr;
    extras[i] = nullptr;
    overwrite[i] = 0;
  }
  const bool simple = (!kwnames || PyTuple_GET_SIZE(kwnames) == 0) && nargs >= static_cast<std::size_t>(r.n_required) &&
                      nargs <= r.params.size();
  if (simple) {
    for (std::size_t k = 0; k < nargs; ++k) objs[r.params[k]] = args[k];
  } else if (!parse_general(r, args, nargs, kwnames, objs, overwrite, extras)) {
    return nullptr;
  }
  Call call(r, objs, overwrite, extras, slots);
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
