#include "core/frame/call.hpp"

#include <alloca.h>
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/frame/convert.hpp"
#include "core/materialcall.hpp"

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
  const Routine* routine;  // the routine of the call (its array arguments)
  PyObject** cache;    // per callback parameter: the object handed over last (owned), or null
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
  npy_intp want[7];  // declared extents known before conversion (-1: taken from the array)
  bool verified;     // an array whose extents known before conversion are its own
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
  // `prepared`: per argument, the storage of a constant default (or null).
  // `cache`: room for Routine::callback_cache objects.
  Call(const Routine& r, PyObject* const* objs, const int* overwrite, PyObject* const* extras, Slot* slots,
       PyObject* const* prepared, PyObject** cache)
      : r_(r), objs_(objs), overwrite_(overwrite), extras_(extras), slots_(slots), prepared_(prepared), cache_(cache) {
    n_ = static_cast<int>(r.args.size());
    for (int i : r.owned) {
      slots_[i].arr = nullptr;
      slots_[i].str = nullptr;
    }
    for (int k = 0; k < r.callback_cache; ++k) cache_[k] = nullptr;
  }
  ~Call() override {
    for (int i : r_.owned) {
      Py_XDECREF(slots_[i].arr);
      Py_XDECREF(slots_[i].str);
    }
    for (int k = 0; k < r_.callback_cache; ++k) Py_XDECREF(cache_[k]);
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
  PyObject* const* objs_;  // per Python parameter position: the given object, or null (one past the end: null)
  PyObject* given(int idx) const { return objs_[r_.args[static_cast<std::size_t>(idx)].pos]; }
  const int* overwrite_;   // per argument: the overwrite flag
  PyObject* const* extras_;  // per argument: a callback's extra-argument tuple
  Slot* slots_;
  PyObject* const* prepared_;
  PyObject** cache_;
  int n_;

  std::string where(const Arg& a) const {
    return ordinal(a.ordinal) + (a.optional ? " keyword" : " argument");
  }
  bool scalar_in(const Step& st);
  bool scalar_convert(const Arg& a, PyObject* o, Slot& s);
  bool refuse_check(const Arg& a);
  // A declared extent's value in this call.
  std::int64_t extent(const ExtentSource& e) const {
    switch (e.how) {
      case ExtentSource::How::Literal: return e.value;
      case ExtentSource::How::IntArg: return slots_[e.arg].v.i;
      default: return e.expr->eval_in(*this).integer();
    }
  }
  bool callback_arg(int idx);
  bool string_arg(int idx);
  bool array_arg(const Step& st);
  bool fill_default(int idx);
  bool extents_not_negative(int idx);
  bool check_extents();
  bool check_extent(const Routine::ExtentCheck& c, const Slot& s);
  bool write_back_inplace(int idx);
  PyObject* result(int idx);
};

// The numpy element type of an array the routine may use as it is (-1 for
// characters: those always take the general way).
inline int direct_type(Type t) {
  switch (t) {
    case Type::I4: return NPY_INT32;
    case Type::F8: return NPY_FLOAT64;
    case Type::C16: return NPY_COMPLEX128;
    case Type::B1: return NPY_INT8;
    default: return -1;
  }
}

// A Python int whose value needs at most one digit of the interpreter's
// representation (every count and flag a script passes): read without a
// call.  False for any other int.
inline bool small_int(PyObject* o, long* v) {
#if PY_VERSION_HEX >= 0x030C0000
  auto* l = reinterpret_cast<PyLongObject*>(o);
  if (!PyUnstable_Long_IsCompact(l)) return false;
  *v = static_cast<long>(PyUnstable_Long_CompactValue(l));
#else
  const Py_ssize_t size = Py_SIZE(o);
  if (size < -1 || size > 1) return false;
  *v = static_cast<long>(size) * static_cast<long>(reinterpret_cast<PyLongObject*>(o)->ob_digit[0]);
#endif
  return true;
}

// Values that need no conversion: Python floats and ints, and 0-d arrays of
// the declared element type (the in-place scalars of the search routines).
// False when the object is anything else or the value does not fit; the
// general conversion then decides, with its messages.
bool scalar_direct(Type type, PyObject* o, Slot& s) {
  switch (type) {
    case Type::F8:
      if (PyFloat_Check(o)) {
        s.v.d = PyFloat_AS_DOUBLE(o);
        return true;
      }
      break;
    case Type::I4:
      if (PyLong_CheckExact(o)) {
        long small = 0;
        if (small_int(o, &small)) {  // 30-bit digits: within the int range
          s.v.i = static_cast<int>(small);
          return true;
        }
        int overflow = 0;
        const long long x = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow || x < INT_MIN || x > INT_MAX) return false;
        s.v.i = static_cast<int>(x);
        return true;
      }
      break;
    case Type::B1:
      if (o == Py_True || o == Py_False) {
        s.v.b = o == Py_True;
        return true;
      }
      break;
    case Type::C16:
      if (PyComplex_CheckExact(o)) {
        s.v.z[0] = PyComplex_RealAsDouble(o);
        s.v.z[1] = PyComplex_ImagAsDouble(o);
        return true;
      }
      break;
    default: return false;
  }
  if (!PyArray_CheckExact(o)) return false;
  auto* arr = reinterpret_cast<PyArrayObject*>(o);
  if (PyArray_NDIM(arr) != 0 || !PyArray_ISALIGNED(arr) || !PyArray_ISNOTSWAPPED(arr)) return false;
  const void* p = PyArray_DATA(arr);
  const int t = PyArray_TYPE(arr);
  switch (type) {
    case Type::F8:
      if (t != NPY_FLOAT64) return false;
      s.v.d = *static_cast<const double*>(p);
      return true;
    case Type::I4:
      if (t != NPY_INT32) return false;
      s.v.i = *static_cast<const npy_int32*>(p);
      return true;
    case Type::B1:
      if (t != NPY_INT8 && t != NPY_BOOL) return false;
      s.v.b = *static_cast<const signed char*>(p) != 0;
      return true;
    default: return false;
  }
}

// A given argument's check failed: the refusal quotes the first term that
// fails and names the argument that term concerns (see Arg::check_terms),
// with its value.
bool Call::refuse_check(const Arg& a) {
  std::string text = a.check_text;
  const Arg* named = &a;
  for (const Arg::CheckTerm& t : a.check_terms) {
    if (t.expr.eval_in(*this).truth()) continue;
    text = t.text;
    named = &r_.args[static_cast<std::size_t>(t.names)];
    break;
  }
  const Arg& n = *named;
  const Slot& s = slots_[&n - r_.args.data()];
  std::string m = "(" + text + ") failed for " + (n.is_param ? where(n) : std::string("hidden")) + " " + n.name;
  if (n.is_str()) {
    m += ": " + r_.name + ":" + n.name + " has " + std::to_string(s.str ? PyBytes_GET_SIZE(s.str) : 0) + " characters";
  } else if (!n.is_array() && !n.is_callback()) {
    m += ": " + r_.name + ":" + n.name + "=";
    switch (n.type) {
      case Type::F8: m += std::to_string(s.v.d); break;
      case Type::B1: m += std::to_string(s.v.b ? 1 : 0); break;
      case Type::C16: m += std::to_string(s.v.z[0]); break;
      default: m += std::to_string(s.v.i); break;
    }
  }
  PyErr_SetString(g_error, m.c_str());
  return false;
}

bool Call::scalar_in(const Step& st) {
  Slot& s = slots_[st.idx];
  s.v.z[0] = s.v.z[1] = 0.0;
  if (st.intent == Intent::Out) return true;  // zero
  PyObject* o = objs_[st.pos];
  if (o) {
    if (!scalar_direct(st.type, o, s) && !scalar_convert(*st.arg, o, s)) return false;
    if (st.check && !st.arg->check.eval_in(*this).truth()) return refuse_check(*st.arg);
    return true;
  }
  if (!st.dflt) return true;
  const Arg& a = *st.arg;
  if (!a.dflt_list.empty()) {  // complex [re, im]
    s.v.z[0] = a.dflt_list[0].eval_in(*this).real();
    s.v.z[1] = a.dflt_list[1].eval_in(*this).real();
    return true;
  }
  const Value v = a.dflt.eval_in(*this);  // omitted optional, or hidden
  switch (a.type) {
    case Type::I4: s.v.i = static_cast<int>(v.integer()); break;
    case Type::F8: s.v.d = v.real(); break;
    case Type::C16: s.v.z[0] = v.real(); s.v.z[1] = 0.0; break;
    case Type::B1: s.v.b = v.truth(); break;
    default: break;
  }
  return true;
}

// A scalar that is not one of the plain forms: the general conversion, with
// its messages.
bool Call::scalar_convert(const Arg& a, PyObject* o, Slot& s) {
  auto msg = [&] {
    static const char* kind[] = {"int", "double", "complex_double", "int"};
    return r_.qualname + "() " + where(a) + " (" + a.name + ") can't be converted to " +
           kind[static_cast<int>(a.type)];
  };
  switch (a.type) {
    case Type::I4: return int_from_object(&s.v.i, o, msg);
    case Type::F8: return double_from_object(&s.v.d, o, msg);
    case Type::C16: {
      std::complex<double> z;
      const bool ok = complex_from_object(&z, o, msg);
      s.v.z[0] = z.real();
      s.v.z[1] = z.imag();
      return ok;
    }
    case Type::B1: return logical_from_object(&s.v.b, o, msg);
    default: return false;
  }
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
    std::int64_t e = a.dims[static_cast<std::size_t>(dim)].expr.eval_in(*this).integer();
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

// Scalars handed to a callable.  An object kept from the last evaluation
// is handed over again when it holds the value already (numbers do not
// change), or, for a float, when nothing but the call holds it any more
// (the callable did not keep it): its value is then set in place, which no
// one can see.  Otherwise a new object, kept for the next evaluation.
PyObject* keep(PyObject*& cached, PyObject* v) {
  if (!v) return nullptr;
  Py_XSETREF(cached, v);
  Py_INCREF(v);
  return v;
}

PyObject* callback_value(const Arg& a, void* slot, PyObject*& cached) {
  switch (a.type) {
    case Type::I4:
    case Type::B1: {
      const long x = a.type == Type::I4 ? *static_cast<const int*>(slot) : *static_cast<const bool*>(slot) ? 1 : 0;
      long held = 0;
      if (cached && PyLong_CheckExact(cached) && small_int(cached, &held) && held == x) {
        Py_INCREF(cached);
        return cached;
      }
      return keep(cached, PyLong_FromLong(x));
    }
    case Type::F8: {
      const double x = *static_cast<const double*>(slot);
      if (cached && PyFloat_CheckExact(cached)) {
        double& held = reinterpret_cast<PyFloatObject*>(cached)->ob_fval;
        if (std::memcmp(&held, &x, sizeof x) == 0 || Py_REFCNT(cached) == 1) {
          held = x;
          Py_INCREF(cached);
          return cached;
        }
      }
      return keep(cached, PyFloat_FromDouble(x));
    }
    case Type::C16: {
      const double* z = static_cast<const double*>(slot);
      return PyComplex_FromDoubles(z[0], z[1]);
    }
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
  for (int i : st.routine->arrays) {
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
//
// The array handed over last is handed over again when nothing but the call
// holds it and it still has its extents, type and layout: the same view, or
// the copy of the routine's own memory refilled.
PyObject* callback_view(const CallbackState& st, int idx, void* data, const CallbackContext& ctx, bool* copied,
                        PyObject*& cached) {
  const Routine& cb = *st.arg->callback;
  const Arg& a = cb.args[static_cast<std::size_t>(idx)];
  npy_intp dims[7];
  npy_intp nbytes = a.type == Type::C16 ? 16 : a.type == Type::F8 ? 8 : a.type == Type::I4 ? 4 : 1;
  for (int k = 0; k < a.rank; ++k) {
    dims[k] = ctx.extent(idx, k);
    nbytes *= dims[k];
  }
  *copied = false;
  if (cached && Py_REFCNT(cached) == 1) {
    auto* c = reinterpret_cast<PyArrayObject*>(cached);
    bool same = PyArray_NDIM(c) == a.rank && PyArray_TYPE(c) == numpy_type(a.type) && PyArray_ISFARRAY(c);
    for (int k = 0; same && k < a.rank; ++k) same = PyArray_DIM(c, k) == dims[k];
    if (same && PyArray_DATA(c) == data) {  // a view of one of the call's arrays
      Py_INCREF(cached);
      return cached;
    }
    if (same && PyArray_CHKFLAGS(c, NPY_ARRAY_OWNDATA) && !owner_of(st, data, nbytes)) {
      std::memcpy(PyArray_DATA(c), data, static_cast<std::size_t>(nbytes));
      *copied = true;
      Py_INCREF(cached);
      return cached;
    }
  }
  if (PyArrayObject* owner = owner_of(st, data, nbytes)) {
    PyObject* v = PyArray_New(&PyArray_Type, a.rank, dims, numpy_type(a.type), nullptr, data, 0, NPY_ARRAY_FARRAY,
                              nullptr);
    if (!v) return nullptr;
    Py_INCREF(owner);
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(v), reinterpret_cast<PyObject*>(owner)) < 0) {
      Py_DECREF(v);
      return nullptr;
    }
    return keep(cached, v);
  }
  PyObject* v = PyArray_New(&PyArray_Type, a.rank, dims, numpy_type(a.type), nullptr, nullptr, 0, NPY_ARRAY_FARRAY,
                            nullptr);
  if (!v) return nullptr;
  std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(v)), data, static_cast<std::size_t>(nbytes));
  *copied = true;
  return keep(cached, v);
}

void dispatch_python(CallbackArg* self, void* const* argv) {
  auto& st = *static_cast<CallbackState*>(self);
  const Routine& cb = *st.arg->callback;
  CallbackContext ctx(cb, argv);
  const int k = st.k, e = st.n_extra;
  // The callable's arguments on the C stack (with the place in front that a
  // vectorcall may use), and per item the bytes to copy back (0: not a copy).
  auto** stack = static_cast<PyObject**>(alloca(sizeof(PyObject*) * static_cast<std::size_t>(k + e + 1))) + 1;
  auto* copy_bytes = static_cast<npy_intp*>(alloca(sizeof(npy_intp) * static_cast<std::size_t>(k + 1)));
  bool copies = false;
  for (int j = 0; j < k; ++j) {
    const int idx = cb.params[static_cast<std::size_t>(j)];
    const Arg& a = cb.args[static_cast<std::size_t>(idx)];
    bool copied = false;
    PyObject* v = (a.is_array() || a.intent == Intent::InPlace)
                      ? callback_view(st, idx, argv[idx], ctx, &copied, st.cache[j])
                      : callback_value(a, argv[idx], st.cache[j]);
    if (!v) {
      for (int i = 0; i < j; ++i) Py_DECREF(stack[i]);
      callback_failed(st, "could not pass an argument to the call-back");
    }
    // Inputs are the routine's constants (possibly read-only storage): a
    // callable's changes to them are not taken back.
    copy_bytes[j] = copied && a.intent != Intent::In ? PyArray_NBYTES(reinterpret_cast<PyArrayObject*>(v)) : 0;
    copies |= copy_bytes[j] != 0;
    stack[j] = v;
  }
  for (int j = 0; j < e; ++j) stack[k + j] = PyTuple_GET_ITEM(st.extra, j);  // the tuple holds them
  PyObject* ret = PyObject_Vectorcall(st.callable, stack, static_cast<std::size_t>(k + e) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                      nullptr);
  if (ret && copies) {  // the callable's changes reach the routine
    for (int j = 0; j < k; ++j) {
      if (copy_bytes[j] == 0) continue;
      auto* arr = reinterpret_cast<PyArrayObject*>(stack[j]);
      const npy_intp n = std::min(copy_bytes[j], PyArray_NBYTES(arr));  // even if the callable resized it
      std::memcpy(argv[cb.params[static_cast<std::size_t>(j)]], PyArray_DATA(arr), static_cast<std::size_t>(n));
    }
  }
  for (int j = 0; j < k; ++j) Py_DECREF(stack[j]);
  if (!ret) callback_failed(st, "call-back function raised an exception: no value returned");

  // Take back what the callable returns, in the order of the callback's
  // return objects: None is no value, a tuple its items, anything else one.
  const std::size_t nout = cb.outputs.size();
  if (nout == 0 || ret == Py_None) {
    Py_DECREF(ret);
    return;
  }
  // Not a tuple: the one value.
  const bool tuple = PyTuple_Check(ret);
  PyObject* const* values = tuple ? &PyTuple_GET_ITEM(ret, 0) : &ret;
  const std::size_t given = tuple ? static_cast<std::size_t>(PyTuple_GET_SIZE(ret)) : 1;
  for (std::size_t j = 0; j < nout && j < given; ++j) {
    const int idx = cb.outputs[j];
    const Arg& a = cb.args[static_cast<std::size_t>(idx)];
    PyObject* item = values[j];
    if (a.is_array()) {
      npy_intp dims[7];
      for (int k = 0; k < a.rank; ++k) dims[k] = ctx.extent(idx, k);
      PyArrayObject* arr = array_from_object(item, a.type, a.rank, dims, kArrayIn);
      if (!arr) {
        Py_DECREF(ret);
        std::string why = "array item " + a.name + " returned by the call-back did not convert";
        callback_failed(st, why.c_str());
      }
      std::memcpy(argv[idx], PyArray_DATA(arr), static_cast<std::size_t>(PyArray_NBYTES(arr)));
      Py_DECREF(arr);
      continue;
    }
    auto msg = [&] {
      return "failed to take back output " + a.name + " of call-back " + st.arg->name + " of " + st.owner->qualname;
    };
    bool ok = false;
    switch (a.type) {
      case Type::I4: ok = int_from_object(static_cast<int*>(argv[idx]), item, msg); break;
      case Type::C16: {
        std::complex<double> z;
        ok = complex_from_object(&z, item, msg);
        if (ok) std::memcpy(argv[idx], &z, sizeof z);
        break;
      }
      case Type::B1: ok = logical_from_object(static_cast<bool*>(argv[idx]), item, msg); break;
      default: ok = double_from_object(static_cast<double*>(argv[idx]), item, msg); break;
    }
    if (!ok) {
      Py_DECREF(ret);
      callback_failed(st, msg().c_str());
    }
  }
  Py_DECREF(ret);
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
  *p = reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(func))->co_argcount - drop;
  PyObject* defaults = PyFunction_GET_DEFAULTS(func);
  *d = defaults ? static_cast<int>(PyTuple_GET_SIZE(defaults)) : 0;
}

bool Call::callback_arg(int idx) {
  const Arg& a = r_.args[static_cast<std::size_t>(idx)];
  const Routine& cb = *a.callback;
  CallbackState& st = slots_[idx].callback;
  PyObject* o = given(idx);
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
  st.routine = &r_;
  st.cache = cache_ + a.cache;
  const int e = extra ? static_cast<int>(PyTuple_GET_SIZE(extra)) : 0;
  auto refused = [&]() {
    const std::string refuse = "failed in processing argument list for call-back " + a.name + ".";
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
    const std::string_view got = name ? name : "", want = cb.tokens;
    const bool fits = got.size() > want.size() && got.substr(got.size() - want.size()) == want &&
                      got[got.size() - want.size() - 1] == ':';
    if (!fits) {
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
  PyObject* o = given(idx);
  long len = a.str_assumed ? -1 : (a.str_len.empty() ? a.str_fixed : static_cast<long>(a.str_len.eval_in(*this).integer()));
  if (a.intent == Intent::Out || a.intent == Intent::Hide || (!o && !a.has_default)) {
    if (len < 0) len = 0;
    s.str = PyBytes_FromStringAndSize(nullptr, len);
    if (!s.str) return false;
    std::memset(PyBytes_AS_STRING(s.str), a.intent == Intent::Out ? '\0' : ' ', static_cast<std::size_t>(len));
  } else {
    auto msg = [&] {
      return "failed in converting " + where(a) + " `" + a.name + "' of " + r_.qualname +
             " to C string: the value could not be converted";
    };
    PyObject* value = o;
    PyObject* literal = nullptr;
    if (!o) {  // default: a quoted literal
      std::string_view t = a.dflt_text;
      if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"')) t = t.substr(1, t.size() - 2);
      literal = PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()));
      value = literal;
    }
    s.str = value ? string_from_object(value, len, msg) : nullptr;
    Py_XDECREF(literal);
    if (!s.str) return false;
  }
  s.chars = CharArg{PyBytes_AS_STRING(s.str), static_cast<index_t>(PyBytes_GET_SIZE(s.str))};
  // A check on a given text (e.g. len(path)<=256 on an assumed-length path)
  // refuses the call instead of letting the library see a cut text.
  if (o && !a.check.empty() && !a.check.eval(*this).truth()) return refuse_check(a);
  return true;
}

// Fills an omitted optional array with its default: one value for every
// element, or a list in column-major order.
void fill_default_values(const Arg& a, PyArrayObject* arr, const EvalContext& ctx) {
  const npy_intp n = PyArray_SIZE(arr);
  char* data = static_cast<char*>(PyArray_DATA(arr));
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
    const Value v = a.dflt.eval(ctx);
    for (npy_intp k = 0; k < n; ++k) put(k, v);
  } else {
    const npy_intp m = static_cast<npy_intp>(a.dflt_list.size());
    for (npy_intp k = 0; k < n && k < m; ++k) put(k, a.dflt_list[static_cast<std::size_t>(k)].eval(ctx));
  }
}

bool Call::fill_default(int idx) {
  fill_default_values(r_.args[static_cast<std::size_t>(idx)], slots_[idx].arr, *this);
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

bool Call::array_arg(const Step& st) {
  const int idx = st.idx;
  Slot& s = slots_[idx];
  PyObject* o = objs_[st.pos];
  const ExtentSource* declared = r_.extent_sources.data() + st.extents;
  // The common case first: an ndarray the routine may use as it is, its
  // extents compared with the declared ones as they are evaluated.
  if (o && PyArray_CheckExact(o) && (st.direct || overwrite_[idx])) {
    auto* arr = reinterpret_cast<PyArrayObject*>(o);
    if (PyArray_NDIM(arr) == st.rank && PyArray_TYPE(arr) == direct_type(st.type) && PyArray_ISFARRAY(arr)) {
      const npy_intp* d = PyArray_DIMS(arr);
      int k = 0;
      for (; k < st.rank; ++k) {
        const npy_intp want = (st.free_mask >> k) & 1 ? -1 : extent(declared[k]);
        if (want >= 0 && want != d[k]) break;
        s.want[k] = want;
        s.dims[k] = d[k];
      }
      if (k == st.rank) {
        Py_INCREF(o);
        s.arr = arr;
        s.verified = true;
        return true;
      }
    }
  }
  for (int k = 0; k < st.rank; ++k) s.dims[k] = s.want[k] = (st.free_mask >> k) & 1 ? -1 : extent(declared[k]);
  if (!o && prepared_ && prepared_[idx]) {  // a constant input default, prepared once
    s.arr = reinterpret_cast<PyArrayObject*>(prepared_[idx]);
    Py_INCREF(s.arr);
    s.verified = true;
    return true;
  }
  const Arg& a = *st.arg;
  int intent = kArrayIn;
  const bool create = a.intent == Intent::Out || a.intent == Intent::Hide || !o;
  if (create && !extents_not_negative(idx)) return false;
  if (create) intent = a.written ? kArrayCreate | kArrayUncleared : kArrayCreate;
  else if (a.intent == Intent::InPlace) intent = kArrayExact;
  else if (a.intent == Intent::InOut && !overwrite_[idx]) intent = kArrayIn | kArrayCopy;
  s.arr = array_from_object(o, a.type, a.rank, s.dims, intent);
  if (!s.arr) {
    std::string who = a.is_param ? where(a) : std::string("hidden");
    std::string msg = "failed in converting " + who + " `" + a.name + "' of " + r_.qualname + " to C/Fortran array";
    raise_with_cause(msg.c_str());
    return false;
  }
  s.verified = create;
  if (!o && a.is_param && a.has_default) return fill_default(idx);
  return true;
}

// Every dimension of every array against its declared extent, once all
// extents are known: a routine never reads or writes outside an array.
// Extents known before conversion were evaluated then (an array taken as it
// is or created has them already); those taken from the array are
// evaluated now.
bool Call::check_extents() {
  const Routine::ExtentCheck* checks = r_.extent_checks.data();
  for (const Routine::ArrayChecks& ac : r_.array_checks) {
    const Slot& s = slots_[ac.arg];
    if (s.verified && !ac.any_free) continue;
    for (const Routine::ExtentCheck* c = checks + ac.first; c != checks + ac.first + ac.count; ++c)
      if (!check_extent(*c, s)) return false;
  }
  return true;
}

bool Call::check_extent(const Routine::ExtentCheck& c, const Slot& s) {
  if (!c.free && s.verified) return true;
  const std::int64_t want = c.free ? extent(c.extent) : static_cast<std::int64_t>(s.want[c.dim]);
  const std::int64_t got = s.dims[c.dim];
  if (want <= 0) return true;
  if (c.rank == 1 ? got >= want : got == want) return true;
  const Arg& a = r_.args[static_cast<std::size_t>(c.arg)];
  PyErr_Format(PyExc_ValueError, "%d-th dimension must be fixed to %lld but got %lld\n", c.dim,
               static_cast<long long>(want), static_cast<long long>(got));
  std::string who = a.is_param ? where(a) : std::string("hidden");
  std::string msg = "failed in converting " + who + " `" + a.name + "' of " + r_.qualname + " to C/Fortran array";
  raise_with_cause(msg.c_str());
  return false;
}

bool Call::write_back_inplace(int idx) {
  PyObject* o = given(idx);
  if (!o || !PyArray_Check(o)) return true;
  auto* arr = reinterpret_cast<PyArrayObject*>(o);
  if (PyArray_SIZE(arr) < 1 || !PyArray_ISWRITEABLE(arr)) return true;
  if (PyArray_ISALIGNED(arr) && PyArray_ISNOTSWAPPED(arr)) {  // the declared type: stored as it is
    const Slot& s = slots_[idx];
    void* p = PyArray_DATA(arr);
    const int t = PyArray_TYPE(arr);
    switch (r_.args[static_cast<std::size_t>(idx)].type) {
      case Type::F8:
        if (t != NPY_FLOAT64) break;
        *static_cast<double*>(p) = s.v.d;
        return true;
      case Type::I4:
        if (t != NPY_INT32) break;
        *static_cast<npy_int32*>(p) = s.v.i;
        return true;
      case Type::B1:
        if (t != NPY_INT8 && t != NPY_BOOL) break;
        *static_cast<signed char*>(p) = s.v.b ? 1 : 0;
        return true;
      case Type::C16:
        if (t != NPY_COMPLEX128) break;
        std::memcpy(p, s.v.z, sizeof s.v.z);
        return true;
      default: break;
    }
  }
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
  // Each argument in turn, and what the routine gets for it.
  void** argv = static_cast<void**>(alloca(sizeof(void*) * static_cast<std::size_t>(n_ + 1)));
  for (const Step& st : r_.steps) {
    const int idx = st.idx;
    Slot& s = slots_[idx];
    switch (st.kind) {
      case Arg::Kind::Scalar:
        if (!scalar_in(st)) return nullptr;
        argv[idx] = &s.v;
        break;
      case Arg::Kind::Array:
        if (!array_arg(st)) return nullptr;
        argv[idx] = PyArray_DATA(s.arr);
        break;
      case Arg::Kind::View:
        if (!array_arg(st)) return nullptr;
        s.view.data = PyArray_DATA(s.arr);
        for (int k = 0; k < st.rank; ++k) s.view.ext[k] = s.dims[k];
        argv[idx] = &s.view;
        break;
      case Arg::Kind::Str:
        if (!string_arg(idx)) return nullptr;
        argv[idx] = &s.chars;
        break;
      case Arg::Kind::Callback:
        if (!callback_arg(idx)) return nullptr;
        argv[idx] = static_cast<CallbackArg*>(&s.callback);
        break;
    }
  }
  if (!check_extents()) return nullptr;
  try {
    r_.desc->thunk(argv);
  } catch (const CallbackFailed&) {
    return nullptr;  // the callable's exception is pending
  } catch (const CallRefused& refused) {
    if (!PyErr_Occurred()) PyErr_SetString(g_error, refused.message);
    return nullptr;
  } catch (const std::bad_alloc&) {
    // A work array the routine could not have (the shared tables stop the
    // process through their own allocator instead).
    if (!PyErr_Occurred()) PyErr_NoMemory();
    return nullptr;
  }
  if (PyErr_Occurred()) return nullptr;

  for (int i : r_.inplace_scalars)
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
  PyObject* keywords;  // tuple of the parser keywords, interned, in parser order
  // The member form that a module object's type holds (see
  // new_member_routine): the module object (borrowed) and the routine
  // object that attribute access hands out.  Null in a routine object.
  PyObject* owner;
  PyObject* routine_object;
  // Per argument, the read-only storage of a constant input default
  // (Arg::constant_default), made once; null when the routine has none.
  // The member form borrows its routine object's.
  PyObject** prepared;
};

// Slow path: the interpreter's own argument parser, for keywords, flags and
// every malformed call (its messages are the ones scripts see).
// The keywords are the names `kwnames` with their values after the
// positional ones (a vectorcall), or the dict `kwdict`.
bool parse_general(const Routine& r, PyObject* const* args, std::size_t nargs, PyObject* kwnames, PyObject* kwdict,
                   PyObject** objs, int* overwrite, PyObject** extras) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(nargs));
  if (!tuple) return false;
  for (std::size_t i = 0; i < nargs; ++i) {
    Py_INCREF(args[i]);
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), args[i]);
  }
  PyObject* kw = kwdict;
  Py_XINCREF(kw);
  if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
    kw = PyDict_New();
    if (!kw) {
      Py_DECREF(tuple);
      return false;
    }
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k)
      PyDict_SetItem(kw, PyTuple_GET_ITEM(kwnames, k), args[nargs + static_cast<std::size_t>(k)]);
  }
  // Per positional entry: the object given, or the flag.
  PyObject* given[kMaxParams] = {};
  int flags[kMaxParams] = {};
  void* p[kMaxParams] = {};
  std::size_t np = 0;
  using K = Routine::PyParam::Kind;
  for (std::size_t k = 0; k < r.pyparams.size(); ++k) {
    switch (r.pyparams[k].kind) {
      case K::Value: p[np++] = &given[k]; break;
      case K::Extra:
        p[np++] = &PyTuple_Type;
        p[np++] = &given[k];
        break;
      case K::Flag: p[np++] = &flags[k]; break;
    }
  }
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
  for (std::size_t k = 0; k < r.pyparams.size(); ++k) {
    const Routine::PyParam& e = r.pyparams[k];
    switch (e.kind) {
      case K::Value: objs[k] = given[k]; break;
      case K::Extra: extras[e.arg] = given[k]; break;
      case K::Flag: overwrite[e.arg] = flags[k]; break;
    }
  }
  return true;
}

// Calls nest through callbacks (and through conversions that run Python
// code), each level on the C stack.  Besides the interpreter's recursion
// limit, a call is refused when the thread's stack is nearly used up, so
// that deep nesting ends in RecursionError whatever the limit is set to.
// The part of the stack kept free below the floor: kStackReserve on a big
// stack; on a stack of at most twice that (small thread stacks, a small
// `ulimit -s`) half of it, but never less than kStackNeed.
constexpr std::size_t kStackReserve = 256 * 1024;

// What one call may take below the floor before it returns or reaches the
// next call's check: what the deepest routine needs, with a margin.  Measured
// by painting a thread's stack and finding the deepest byte written below
// the check, over every routine (plausible arguments and the extent, empty,
// text and non-finite sweeps of the fuzz tests) and over the test suite: the
// deepest is toplevel.vumat_cartesian, 40 kB optimised (-O3) and 47 kB in
// the sanitizer build (-O0 with AddressSanitizer), 35 kB / 40 kB even for an
// empty block (its buffers are on the stack); then the stop of the LAPACK
// argument check down to the process exit (math.getnearestcorrelationmatrix
// on a 0x0 matrix: 28 kB / 34 kB) and job start (toplevel.vexternaldb_iocontrol
// code 0: 23 kB / 30 kB).  A thread too small to keep this much free below
// its first call (about 60 kB and less) refuses every call.
constexpr std::size_t kStackNeed = 56 * 1024;

constexpr std::size_t stack_reserve(std::size_t size) {
  return size > 2 * kStackReserve ? kStackReserve : std::max(size / 2, kStackNeed);
}

const char* thread_stack_floor() {
  thread_local const char* floor = nullptr;
  thread_local bool known = false;
  if (!known) {
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0)
        floor = static_cast<const char*>(addr) + stack_reserve(size);
      pthread_attr_destroy(&attr);
    }
  }
  return floor;
}

// The floor of the calling thread, remembered for the thread that called
// last (calls hold the interpreter lock, so one entry serves them all
// without a thread-local lookup on every call).
const char* stack_floor() {
  static pthread_t last_thread;
  static const char* last_floor = nullptr;
  static bool any = false;
  const pthread_t self = pthread_self();
  if (!any || !pthread_equal(self, last_thread)) {
    last_floor = thread_stack_floor();
    last_thread = self;
    any = true;
  }
  return last_floor;
}

// An overwrite flag the argument parser would take as it is: a plain int in
// the C int range.
inline bool flag_value(PyObject* v, int* flag) {
  if (!PyLong_CheckExact(v)) return false;
  int overflow = 0;
  const long long f = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (overflow || f < INT_MIN || f > INT_MAX) return false;
  *flag = static_cast<int>(f);
  return true;
}

// Positional arguments straight into their places.  False when an
// extra-argument tuple or a flag among them is not one the parser takes as
// it is; the parser then decides, in its own words.
inline bool take_positional(const Routine& r, PyObject* const* args, std::size_t nargs, PyObject** objs) {
  std::memcpy(objs, args, nargs * sizeof(PyObject*));
  using K = Routine::PyParam::Kind;
  int flag = 0;
  for (std::size_t k = static_cast<std::size_t>(r.leading_values); k < nargs; ++k) {
    switch (r.pyparams[k].kind) {
      case K::Value: break;
      case K::Extra:
        if (!PyTuple_Check(args[k])) return false;
        break;
      case K::Flag:
        if (!flag_value(args[k], &flag)) return false;
        break;
    }
  }
  return true;
}

// The flags and extra-argument tuples of a call whose arguments were taken
// straight into their places (and found to be what the parser takes).
inline void take_flags_and_extras(const Routine& r, PyObject* const* objs, int* overwrite, PyObject** extras) {
  for (int i : r.overwrites) {
    PyObject* f = objs[r.args[static_cast<std::size_t>(i)].flag_pos];
    overwrite[i] = 0;
    if (f) flag_value(f, &overwrite[i]);
  }
  for (int i : r.callbacks) extras[i] = objs[r.args[static_cast<std::size_t>(i)].extra_pos];
}

// Keywords straight into their slots.  Only a call that the argument parser
// would accept is taken here: an unknown keyword, one that repeats a
// positional parameter, a missing required parameter, an extra-argument
// value that is not a tuple or a flag that is not a plain integer returns
// false, and the parser then reports the call in its own words.
// The keywords of a call: names and values.
struct Keywords {
  PyObject* kwnames;  // names, their values following the positional ones in `args` ...
  PyObject* dict;     // ... or a dict
  bool any() const { return kwnames ? PyTuple_GET_SIZE(kwnames) > 0 : dict && PyDict_GET_SIZE(dict) > 0; }
  // Calls take(name, value) for each until it returns false.
  template <typename F>
  bool each(PyObject* const* values, F take) const {
    if (kwnames) {
      for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(kwnames); ++j)
        if (!take(PyTuple_GET_ITEM(kwnames, j), values[j])) return false;
      return true;
    }
    Py_ssize_t pos = 0;
    PyObject *name, *value;
    while (PyDict_Next(dict, &pos, &name, &value))
      if (!take(name, value)) return false;
    return true;
  }
};

bool parse_keywords(const RoutineObject& ro, PyObject* const* args, std::size_t nargs, const Keywords& keywords,
                    PyObject** objs) {
  const Routine& r = *ro.routine;
  if (nargs > r.pyparams.size()) return false;
  const Py_ssize_t nk = PyTuple_GET_SIZE(ro.keywords);
  PyObject* const* known = &PyTuple_GET_ITEM(ro.keywords, 0);
  int required = static_cast<int>(std::min(nargs, static_cast<std::size_t>(r.n_required)));
  using K = Routine::PyParam::Kind;
  const bool taken = keywords.each(args + nargs, [&](PyObject* name, PyObject* value) {
    Py_ssize_t k = 0;
    while (k < nk && known[k] != name) ++k;  // interned: identity first
    if (k == nk) {
      if (!PyUnicode_CheckExact(name)) return false;
      for (k = 0; k < nk && PyUnicode_Compare(known[k], name) != 0; ++k) {
      }
      if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
      }
      if (k == nk) return false;
    }
    const std::size_t kk = static_cast<std::size_t>(k);
    if (kk < nargs) return false;  // given by position as well
    if (objs[kk]) return false;
    int flag = 0;
    switch (r.pyparams[kk].kind) {
      case K::Value:
        if (kk < static_cast<std::size_t>(r.n_required)) ++required;
        break;
      case K::Extra:
        if (!PyTuple_Check(value)) return false;
        break;
      case K::Flag:
        if (!flag_value(value, &flag)) return false;
        break;
    }
    objs[kk] = value;
    return true;
  });
  return taken && required >= r.n_required && take_positional(r, args, nargs, objs);
}

PyObject* call_routine(const RoutineObject& ro, PyObject* const* args, std::size_t nargs, const Keywords& keywords) {
  NestingGuard nesting(" while calling a _taviro routine");
  if (!nesting.ok()) return nullptr;
  const Routine& r = *ro.routine;
  // Per-call state sized to the routine, on the stack (no heap allocation).
  const std::size_t n = r.args.size(), npy = r.pyparams.size();
  // One block: slots, then the objects given (by Python position, one more
  // that stays null for the arguments that are no parameters), the
  // extra-argument tuples (read for callbacks only) and the overwrite flags
  // (read where there is a flag only).
  char* block = static_cast<char*>(
      alloca(sizeof(Slot) * (n + 1) + sizeof(PyObject*) * (npy + 1 + n + 1) + sizeof(int) * (n + 1)));
  Slot* slots = reinterpret_cast<Slot*>(block);
  auto** objs = reinterpret_cast<PyObject**>(block + sizeof(Slot) * (n + 1));
  auto** extras = objs + (npy + 1);
  int* overwrite = reinterpret_cast<int*>(extras + (n + 1));
  bool taken = false;
  if (keywords.any()) {
    for (std::size_t k = 0; k <= npy; ++k) objs[k] = nullptr;
    taken = parse_keywords(ro, args, nargs, keywords, objs);
  } else if (nargs >= static_cast<std::size_t>(r.n_required) && nargs <= npy) {
    for (std::size_t k = nargs; k <= npy; ++k) objs[k] = nullptr;
    taken = take_positional(r, args, nargs, objs);
  }
  if (taken) {
    take_flags_and_extras(r, objs, overwrite, extras);
  } else {
    for (std::size_t k = 0; k <= npy; ++k) objs[k] = nullptr;  // a refused keyword parse may have set some
    for (int i : r.overwrites) overwrite[i] = 0;
    for (int i : r.callbacks) extras[i] = nullptr;
    if (!parse_general(r, args, nargs, keywords.kwnames, keywords.dict, objs, overwrite, extras)) return nullptr;
  }
  auto** cache = static_cast<PyObject**>(alloca(sizeof(PyObject*) * static_cast<std::size_t>(r.callback_cache + 1)));
  Call call(r, objs, overwrite, extras, slots, ro.prepared, cache);
  return call.run();
}

PyObject* routine_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  const auto& ro = *reinterpret_cast<RoutineObject*>(self);
  std::size_t nargs = PyVectorcall_NARGS(nargsf);
  if (ro.owner && nargs > 0 && args[0] == ro.owner) {  // called as a method of its module object
    ++args;
    --nargs;
  }
  return call_routine(ro, args, nargs, Keywords{kwnames, nullptr});
}

// A call with an argument tuple and a keyword dict (how the interpreter
// calls with many arguments or **kwargs): the keywords are read from the
// dict as they are.
PyObject* routine_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  const auto& ro = *reinterpret_cast<RoutineObject*>(self);
  PyObject* const* items = &PyTuple_GET_ITEM(args, 0);
  std::size_t nargs = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
  if (ro.owner && nargs > 0 && items[0] == ro.owner) {
    ++items;
    --nargs;
  }
  return call_routine(ro, items, nargs, Keywords{nullptr, kwargs});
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

// A member reached as an attribute gives the routine object itself: a
// routine takes no object to act on.
PyObject* member_descr_get(PyObject* self, PyObject*, PyObject*) {
  PyObject* r = reinterpret_cast<RoutineObject*>(self)->routine_object;
  Py_INCREF(r);
  return r;
}

PyObject* routine_repr(PyObject* self) {
  const Routine* r = reinterpret_cast<RoutineObject*>(self)->routine;
  return PyUnicode_FromFormat("<routine %s>", r->qualname.c_str());
}

void routine_dealloc(PyObject* self) {
  auto* o = reinterpret_cast<RoutineObject*>(self);
  if (o->prepared && !o->routine_object) {
    for (std::size_t i = 0; i < o->routine->args.size(); ++i) Py_XDECREF(o->prepared[i]);
    PyMem_Free(o->prepared);
  }
  Py_XDECREF(reinterpret_cast<RoutineObject*>(self)->capsule);
  Py_XDECREF(reinterpret_cast<RoutineObject*>(self)->keywords);
  Py_XDECREF(reinterpret_cast<RoutineObject*>(self)->routine_object);
  Py_TYPE(self)->tp_free(self);
}

PyGetSetDef routine_getset[] = {
    {"__doc__", routine_get_doc, nullptr, nullptr, nullptr},
    {"_cpointer", routine_get_cpointer, nullptr, nullptr, nullptr},
    {"__name__", routine_get_name, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The storage of the routine's constant input defaults: filled once,
// then read-only.
bool prepare_defaults(RoutineObject* o) {
  const Routine& r = *o->routine;
  struct NoArguments final : EvalContext {  // constant expressions read nothing
    Value scalar(int) const override { return Value::of_int(0); }
    std::int64_t extent(int, int) const override { return 0; }
    int rank(int) const override { return 0; }
  } none;
  for (std::size_t i = 0; i < r.args.size(); ++i) {
    const Arg& a = r.args[i];
    if (!a.constant_default) continue;
    if (!o->prepared) {
      o->prepared = static_cast<PyObject**>(PyMem_Calloc(r.args.size(), sizeof(PyObject*)));
      if (!o->prepared) {
        PyErr_NoMemory();
        return false;
      }
    }
    npy_intp dims[7];
    for (int k = 0; k < a.rank; ++k) dims[k] = static_cast<npy_intp>(a.dims[static_cast<std::size_t>(k)].expr.eval(none).integer());
    PyArrayObject* arr = array_from_object(nullptr, a.type, a.rank, dims, kArrayCreate);
    if (!arr) return false;
    fill_default_values(a, arr, none);
    PyArray_CLEARFLAGS(arr, NPY_ARRAY_WRITEABLE);
    o->prepared[i] = reinterpret_cast<PyObject*>(arr);
  }
  return true;
}

}  // namespace

bool enter_nested(const char* where) {
  if (Py_EnterRecursiveCall(where)) return false;
  const char* floor = stack_floor();
  if (!floor || static_cast<const char*>(__builtin_frame_address(0)) >= floor) return true;
  Py_LeaveRecursiveCall();
  PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s (the C stack is nearly used up)", where);
  return false;
}

PyTypeObject RoutineType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject MemberRoutineType = {PyVarObject_HEAD_INIT(nullptr, 0)};

bool init_routine_type() {
  RoutineType.tp_name = "_taviro.routine";
  RoutineType.tp_basicsize = sizeof(RoutineObject);
  RoutineType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_BASETYPE;
  RoutineType.tp_vectorcall_offset = offsetof(RoutineObject, vectorcall);
  RoutineType.tp_call = routine_call;
  RoutineType.tp_dealloc = routine_dealloc;
  RoutineType.tp_repr = routine_repr;
  RoutineType.tp_getset = routine_getset;
  if (PyType_Ready(&RoutineType) < 0) return false;
  // The member form: a method descriptor, so that `module.routine(...)` is
  // looked up and called the way method calls are (the module object then
  // comes first, and is dropped).
  MemberRoutineType.tp_name = "_taviro.routine";
  MemberRoutineType.tp_base = &RoutineType;
  MemberRoutineType.tp_basicsize = sizeof(RoutineObject);
  MemberRoutineType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR;
  MemberRoutineType.tp_vectorcall_offset = offsetof(RoutineObject, vectorcall);
  MemberRoutineType.tp_call = routine_call;
  MemberRoutineType.tp_dealloc = routine_dealloc;
  MemberRoutineType.tp_descr_get = member_descr_get;
  MemberRoutineType.tp_repr = routine_repr;
  MemberRoutineType.tp_getset = routine_getset;  // its own __doc__, not the type's
  return PyType_Ready(&MemberRoutineType) == 0;
}

PyObject* new_member_routine(PyObject* routine) {
  const auto* r = reinterpret_cast<RoutineObject*>(routine);
  auto* o = PyObject_New(RoutineObject, &MemberRoutineType);
  if (!o) return nullptr;
  o->vectorcall = r->vectorcall;
  o->routine = r->routine;
  o->capsule = r->capsule;
  o->keywords = r->keywords;
  o->owner = nullptr;
  o->routine_object = routine;
  o->prepared = r->prepared;
  Py_INCREF(o->capsule);
  Py_INCREF(o->keywords);
  Py_INCREF(routine);
  return reinterpret_cast<PyObject*>(o);
}

void set_routine_owner(PyObject* member, PyObject* owner) {
  reinterpret_cast<RoutineObject*>(member)->owner = owner;
}

PyObject* new_routine_object(const Routine* r) {
  auto* o = PyObject_New(RoutineObject, &RoutineType);
  if (!o) return nullptr;
  o->vectorcall = reinterpret_cast<vectorcallfunc>(routine_vectorcall);
  o->routine = r;
  o->keywords = nullptr;
  o->owner = nullptr;
  o->routine_object = nullptr;
  o->prepared = nullptr;
  o->capsule = PyCapsule_New(r->desc->address, r->capsule_name.c_str(), nullptr);
  if (!o->capsule) {
    Py_DECREF(o);
    return nullptr;
  }
  o->keywords = PyTuple_New(static_cast<Py_ssize_t>(r->keywords.size()));
  if (!o->keywords) {
    Py_DECREF(o);
    return nullptr;
  }
  for (std::size_t k = 0; k < r->keywords.size(); ++k) {
    PyObject* name = PyUnicode_InternFromString(r->keywords[k].c_str());
    if (!name) {
      Py_DECREF(o);
      return nullptr;
    }
    PyTuple_SET_ITEM(o->keywords, static_cast<Py_ssize_t>(k), name);
  }
  if (!prepare_defaults(o)) {
    Py_DECREF(o);
    return nullptr;
  }
  return reinterpret_cast<PyObject*>(o);
}

}  // namespace taviro::frame
