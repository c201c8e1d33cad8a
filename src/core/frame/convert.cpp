#include "core/frame/convert.hpp"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/frame/call.hpp"

namespace taviro::frame {

PyObject* g_error = nullptr;

namespace {

PyArray_Descr* g_s1_descr = nullptr;

// A new exception of class `cls` (or of the nearest base class that can be
// built from a message alone) with message `msg`; `original` is the
// exception being replaced, if any.  Classes such as UnicodeEncodeError or
// numpy's array memory error do not take a single message: a Unicode error
// keeps its codec details and gets `msg` as its reason, any other such class
// gives way to its nearest base class that does (MemoryError for numpy's).
PyObject* new_exception(PyObject* cls, PyObject* original, const char* msg) {
  const bool encode = original && PyObject_TypeCheck(original, reinterpret_cast<PyTypeObject*>(PyExc_UnicodeEncodeError));
  const bool decode = original && PyObject_TypeCheck(original, reinterpret_cast<PyTypeObject*>(PyExc_UnicodeDecodeError));
  if (encode || decode) {
    PyObject* enc = encode ? PyUnicodeEncodeError_GetEncoding(original) : PyUnicodeDecodeError_GetEncoding(original);
    PyObject* obj = encode ? PyUnicodeEncodeError_GetObject(original) : PyUnicodeDecodeError_GetObject(original);
    Py_ssize_t start = 0, end = 0;
    const bool range = encode ? PyUnicodeEncodeError_GetStart(original, &start) == 0 &&
                                    PyUnicodeEncodeError_GetEnd(original, &end) == 0
                              : PyUnicodeDecodeError_GetStart(original, &start) == 0 &&
                                    PyUnicodeDecodeError_GetEnd(original, &end) == 0;
    PyObject* e = nullptr;
    if (enc && obj && range)
      e = PyObject_CallFunction(reinterpret_cast<PyObject*>(Py_TYPE(original)), "OOnns", enc, obj, start, end, msg);
    Py_XDECREF(enc);
    Py_XDECREF(obj);
    if (e) return e;
    PyErr_Clear();
  }
  PyObject* text = PyUnicode_DecodeUTF8(msg, static_cast<Py_ssize_t>(std::strlen(msg)), "replace");
  if (!text) return nullptr;
  PyObject* e = nullptr;
  if (PyType_Check(cls)) {
    PyObject* mro = reinterpret_cast<PyTypeObject*>(cls)->tp_mro;
    const Py_ssize_t n = mro ? PyTuple_GET_SIZE(mro) : 0;
    for (Py_ssize_t k = 0; k < n && !e; ++k) {
      PyObject* base = PyTuple_GET_ITEM(mro, k);
      if (!PyExceptionClass_Check(base)) continue;
      e = PyObject_CallOneArg(base, text);
      if (e && !PyExceptionInstance_Check(e)) Py_CLEAR(e);
      if (!e) PyErr_Clear();
    }
  }
  if (!e) e = PyObject_CallOneArg(g_error, text);
  Py_DECREF(text);
  return e;
}

// Replaces the pending exception by one of its class (see new_exception)
// with message `msg`, or sets `_taviro.error` when none is pending.  With
// `chain`, the original becomes the new exception's cause.
void replace_pending(const char* msg, bool chain) {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  if (type) {
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb && value) PyException_SetTraceback(value, tb);
  }
  PyObject* e = new_exception(type ? type : g_error, value, msg);
  if (!e) {  // could not even build the replacement: keep the original
    if (type) PyErr_Restore(type, value, tb);
    return;
  }
  if (chain && value) {
    Py_INCREF(value);
    PyException_SetCause(e, value);  // steals the reference
    Py_INCREF(value);
    PyException_SetContext(e, value);
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e)), e);
  Py_DECREF(e);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(tb);
}

// Sets `errmess` on the pending exception's class, or on `_taviro.error`.
void set_conversion_error(const ErrMess& errmess) {
  const std::string text = errmess.str();
  replace_pending(text.c_str(), false);
}

bool is_text(PyObject* o) { return PyBytes_Check(o) || PyUnicode_Check(o); }

// A nested first item of a sequence: self-containing sequences end in
// RecursionError (the interpreter's limit, or the stack floor of the calls).
constexpr const char* kConverting = " while converting an argument";

bool long_to_int(int* v, PyObject* num) {
  int overflow = 0;
  long long x = PyLong_AsLongLongAndOverflow(num, &overflow);
  if (x == -1 && PyErr_Occurred()) return false;
  if (overflow || x < INT_MIN || x > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
    return false;
  }
  *v = static_cast<int>(x);
  return true;
}

// When the direct conversion failed: a complex number gives its real part
// and a sequence that is not a text its first item, converted by the same
// rules.
template <typename T>
bool from_part_or_item(T* v, PyObject* obj, const ErrMess& errmess, bool (*convert)(T*, PyObject*, const ErrMess&)) {
  PyObject* item = nullptr;
  if (PyComplex_Check(obj)) {
    PyErr_Clear();
    item = PyObject_GetAttrString(obj, "real");
  } else if (!is_text(obj) && PySequence_Check(obj)) {
    PyErr_Clear();
    item = PySequence_GetItem(obj, 0);
  }
  if (item) {
    NestingGuard guard(kConverting);
    bool ok = guard.ok() && convert(v, item, errmess);
    Py_DECREF(item);
    if (ok) return true;
    if (!guard.ok()) set_conversion_error(errmess);
    return false;
  }
  set_conversion_error(errmess);
  return false;
}

}  // namespace

void raise_with_cause(const char* msg) { replace_pending(msg, true); }

bool int_from_object(int* v, PyObject* obj, const ErrMess& errmess) {
  if (PyLong_Check(obj)) {
    if (long_to_int(v, obj)) return true;
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) return false;  // the interpreter's own message
    set_conversion_error(errmess);
    return false;
  }
  PyObject* tmp = PyNumber_Long(obj);
  if (tmp) {
    bool ok = long_to_int(v, tmp);
    Py_DECREF(tmp);
    if (!ok && !PyErr_ExceptionMatches(PyExc_OverflowError)) set_conversion_error(errmess);
    return ok;
  }
  return from_part_or_item(v, obj, errmess, &int_from_object);
}

bool double_from_object(double* v, PyObject* obj, const ErrMess& errmess) {
  if (PyFloat_Check(obj)) {
    *v = PyFloat_AS_DOUBLE(obj);
    return true;
  }
  PyObject* tmp = PyNumber_Float(obj);
  if (tmp) {
    *v = PyFloat_AsDouble(tmp);
    Py_DECREF(tmp);
    if (*v == -1.0 && PyErr_Occurred()) {
      set_conversion_error(errmess);
      return false;
    }
    return true;
  }
  return from_part_or_item(v, obj, errmess, &double_from_object);
}

bool complex_from_object(std::complex<double>* v, PyObject* obj, const ErrMess& errmess) {
  if (PyComplex_Check(obj) || PyArray_IsScalar(obj, ComplexFloating)) {
    Py_complex c = PyComplex_AsCComplex(obj);
    if (c.real == -1.0 && PyErr_Occurred()) {
      set_conversion_error(errmess);
      return false;
    }
    *v = {c.real, c.imag};
    return true;
  }
  if (PyFloat_Check(obj) || PyLong_Check(obj) || PyArray_IsScalar(obj, Number)) {
    double d = PyFloat_AsDouble(obj);
    if (d == -1.0 && PyErr_Occurred()) {
      set_conversion_error(errmess);
      return false;
    }
    *v = {d, 0.0};
    return true;
  }
  if (!is_text(obj) && PySequence_Check(obj)) {
    PyObject* item = PySequence_GetItem(obj, 0);
    if (item) {
      NestingGuard guard(kConverting);
      bool ok = guard.ok() && complex_from_object(v, item, errmess);
      Py_DECREF(item);
      if (ok) return true;
      if (!guard.ok()) {
        set_conversion_error(errmess);
        return false;
      }
    }
  }
  set_conversion_error(errmess);
  return false;
}

bool logical_from_object(bool* v, PyObject* obj, const ErrMess& errmess) {
  int t = PyObject_IsTrue(obj);
  if (t < 0) {
    set_conversion_error(errmess);
    return false;
  }
  *v = t != 0;
  return true;
}

namespace {
// The characters of an ASCII str as the interpreter stores them (one byte
// each); false for any other object.
bool ascii_text(PyObject* obj, const char** text, Py_ssize_t* n) {
  if (!PyUnicode_CheckExact(obj)) return false;
#if PY_VERSION_HEX < 0x030C0000
  if (PyUnicode_READY(obj) != 0) {
    PyErr_Clear();
    return false;
  }
#endif
  if (!PyUnicode_IS_ASCII(obj)) return false;
  *text = static_cast<const char*>(PyUnicode_DATA(obj));
  *n = PyUnicode_GET_LENGTH(obj);
  return true;
}
}  // namespace

PyObject* string_from_object(PyObject* obj, long len, const ErrMess& errmess) {
  PyObject* raw = nullptr;  // bytes holding the value's characters
  const char* src = nullptr;
  Py_ssize_t n = 0;
  if (ascii_text(obj, &src, &n)) {
    // the characters as they are stored
  } else if (obj == Py_None) {
    raw = PyBytes_FromStringAndSize("", 0);
  } else if (PyBytes_Check(obj)) {
    Py_INCREF(obj);
    raw = obj;
  } else if (PyUnicode_Check(obj)) {
    raw = PyUnicode_AsASCIIString(obj);
  } else if (PyArray_Check(obj)) {
    auto* arr = reinterpret_cast<PyArrayObject*>(obj);
    if (!PyArray_ISCONTIGUOUS(arr)) {
      PyErr_SetString(PyExc_ValueError, "array of characters is not contiguous");
    } else {
      raw = PyBytes_FromStringAndSize(static_cast<const char*>(PyArray_DATA(arr)),
                                      static_cast<Py_ssize_t>(PyArray_NBYTES(arr)));
    }
  } else {
    PyObject* s = PyObject_Str(obj);
    if (s) {
      raw = PyUnicode_AsASCIIString(s);
      Py_DECREF(s);
    }
  }
  if (raw) {
    src = PyBytes_AS_STRING(raw);
    n = PyBytes_GET_SIZE(raw);
  } else if (!src) {
    set_conversion_error(errmess);
    return nullptr;
  }
  if (len < 0) len = static_cast<long>(n);  // assumed length: the whole text given
  // The value is copied up to its first NUL; the rest is blank.
  const void* nul = std::memchr(src, '\0', static_cast<std::size_t>(n));
  if (nul) n = static_cast<const char*>(nul) - src;
  PyObject* out = PyBytes_FromStringAndSize(nullptr, len);
  if (!out) {
    Py_XDECREF(raw);
    return nullptr;
  }
  char* dst = PyBytes_AS_STRING(out);
  Py_ssize_t k = n < len ? n : len;
  std::memcpy(dst, src, static_cast<std::size_t>(k));
  std::memset(dst + k, ' ', static_cast<std::size_t>(len - k));
  Py_XDECREF(raw);
  return out;
}

int numpy_type(Type t) {
  switch (t) {
    case Type::I4: return NPY_INT32;
    case Type::F8: return NPY_FLOAT64;
    case Type::C16: return NPY_COMPLEX128;
    case Type::B1: return NPY_INT8;
    case Type::S1:
    case Type::Str: return NPY_STRING;
    case Type::Callback: break;  // not a value
  }
  return NPY_NOTYPE;
}

namespace {

PyArray_Descr* descr_of(Type t) {
  if (t == Type::S1) {
    Py_INCREF(g_s1_descr);
    return g_s1_descr;
  }
  return PyArray_DescrFromType(numpy_type(t));
}

bool same_kind(PyArrayObject* arr, Type t) {
  switch (t) {
    case Type::I4:
    case Type::B1: return PyArray_ISINTEGER(arr);
    case Type::F8: return PyArray_ISFLOAT(arr);
    case Type::C16: return PyArray_ISCOMPLEX(arr);
    case Type::S1:
    case Type::Str: return PyArray_ISSTRING(arr);
    case Type::Callback: break;  // not a value
  }
  return false;
}

npy_intp elsize_of(Type t) {
  switch (t) {
    case Type::I4: return 4;
    case Type::F8: return 8;
    case Type::C16: return 16;
    default: return 1;
  }
}

// Whether an axis of length d may stand for a given extent: its own
// length, or a length of 1, which the total size then decides on.  An axis
// of length 0 is an axis like any other: it stands for an extent of 0 only.
inline bool axis_fits(npy_intp d, npy_intp extent) { return d == extent || d == 1; }

// An array of size 0 whose axis `axis` of length 1 stood for the extent
// `extent` (not 1): the total sizes agree whatever that axis is, so the
// axis decides, and it is refused.
bool refuse_loose_axis(int axis, npy_intp extent) {
  PyErr_Format(PyExc_ValueError, "%d-th dimension must be fixed to %lld but got 1\n", axis,
               static_cast<long long>(extent));
  return false;
}

// Fills the free (-1) extents in `dims` from `arr` and checks the given
// ones.  Axes of length 1 beyond the expected rank are ignored and missing
// trailing axes count as length 1; the total size must match.  A given
// extent is never changed (an extent of 0 included), and an array of size 0
// must have every given extent (only a length-1 axis can stand for another
// extent, and the sizes cannot tell it apart there).
bool check_and_fix_dimensions(PyArrayObject* arr, int rank, npy_intp* dims) {
  const int nd = PyArray_NDIM(arr);
  const npy_intp arr_size = nd ? PyArray_SIZE(arr) : 1;
  int loose = -1;  // the first axis of length 1 that stood for another given extent
  auto note_loose = [&](int i, npy_intp d) {
    if (loose < 0 && d != dims[i]) loose = i;
  };
  if (rank > nd) {
    npy_intp new_size = 1;
    for (int i = 0; i < nd; ++i) {
      npy_intp d = PyArray_DIM(arr, i);
      if (dims[i] >= 0) {
        if (!axis_fits(d, dims[i])) {
          PyErr_Format(PyExc_ValueError, "%d-th dimension must be fixed to %lld but got %lld\n", i,
                       static_cast<long long>(dims[i]), static_cast<long long>(d));
          return false;
        }
        note_loose(i, d);
      } else {
        dims[i] = d;
      }
      new_size *= dims[i];
    }
    // The missing trailing axes: length 1.
    for (int i = nd; i < rank; ++i) {
      if (dims[i] > 1) {
        PyErr_Format(PyExc_ValueError, "%d-th dimension must be %lld but got 0 (not defined).\n", i,
                     static_cast<long long>(dims[i]));
        return false;
      }
      if (dims[i] < 0) dims[i] = 1;
      note_loose(i, 1);
      new_size *= dims[i];
    }
    if (new_size != arr_size) {
      PyErr_Format(PyExc_ValueError,
                   "unexpected array size: new_size=%lld, got array with arr_size=%lld (maybe too many free indices)\n",
                   static_cast<long long>(new_size), static_cast<long long>(arr_size));
      return false;
    }
  } else if (rank == nd) {
    npy_intp new_size = 1;
    for (int i = 0; i < rank; ++i) {
      npy_intp d = PyArray_DIM(arr, i);
      if (dims[i] >= 0) {
        if (!axis_fits(d, dims[i])) {
          PyErr_Format(PyExc_ValueError, "%d-th dimension must be fixed to %lld but got %lld\n", i,
                       static_cast<long long>(dims[i]), static_cast<long long>(d));
          return false;
        }
        note_loose(i, d);
      } else {
        dims[i] = d;
      }
      new_size *= dims[i];
    }
    if (new_size != arr_size) {
      PyErr_Format(PyExc_ValueError, "unexpected array size: new_size=%lld, got array with arr_size=%lld\n",
                   static_cast<long long>(new_size), static_cast<long long>(arr_size));
      return false;
    }
  } else {
    // Axes of length 1 are skipped; the others (of length 0 too) count.
    int effrank = 0;
    for (int i = 0; i < nd; ++i)
      if (PyArray_DIM(arr, i) != 1) ++effrank;
    if (dims[rank - 1] >= 0 && effrank > rank) {
      PyErr_Format(PyExc_ValueError, "too many axes: %d (effrank=%d), expected rank=%d\n", nd, effrank, rank);
      return false;
    }
    int j = 0;
    for (int i = 0; i < rank; ++i) {
      while (j < nd && PyArray_DIM(arr, j) == 1) ++j;
      npy_intp d = j >= nd ? 1 : PyArray_DIM(arr, j++);
      if (dims[i] >= 0) {
        if (!axis_fits(d, dims[i])) {
          PyErr_Format(PyExc_ValueError, "%d-th dimension must be fixed to %lld but got %lld (real index=%d)\n", i,
                       static_cast<long long>(dims[i]), static_cast<long long>(d), j - 1);
          return false;
        }
        note_loose(i, d);
      } else {
        dims[i] = d;
      }
    }
    for (int i = rank; i < nd; ++i) {
      while (j < nd && PyArray_DIM(arr, j) == 1) ++j;
      npy_intp d = j >= nd ? 1 : PyArray_DIM(arr, j++);
      dims[rank - 1] *= d;
    }
    npy_intp size = 1;
    for (int i = 0; i < rank; ++i) size *= dims[i];
    if (size != arr_size) {
      std::string msg = "unexpected array size: size=" + std::to_string(size) +
                        ", arr_size=" + std::to_string(arr_size) + ", rank=" + std::to_string(rank) +
                        ", effrank=" + std::to_string(effrank) + ", arr.nd=" + std::to_string(nd) + ", dims=[";
      for (int i = 0; i < rank; ++i) msg += " " + std::to_string(dims[i]);
      msg += " ], arr.dims=[";
      for (int i = 0; i < nd; ++i) msg += " " + std::to_string(PyArray_DIM(arr, i));
      msg += " ]\n";
      PyErr_SetString(PyExc_ValueError, msg.c_str());
      return false;
    }
  }
  if (arr_size == 0 && loose >= 0) return refuse_loose_axis(loose, dims[loose]);
  return true;
}

PyArrayObject* new_array(Type t, int nd, const npy_intp* dims, bool cleared) {
  PyArray_Descr* d = descr_of(t);
  auto* arr = reinterpret_cast<PyArrayObject*>(
      PyArray_NewFromDescr(&PyArray_Type, d, nd, const_cast<npy_intp*>(dims), nullptr, nullptr, 1, nullptr));
  if (arr && cleared) std::memset(PyArray_DATA(arr), 0, static_cast<std::size_t>(PyArray_NBYTES(arr)));
  return arr;
}

PyArrayObject* new_zeroed(Type t, int nd, const npy_intp* dims) { return new_array(t, nd, dims, true); }

// Text or bytes given for an array of single characters: one element per
// character.
PyArrayObject* char_array_from_text(PyObject* obj) {
  PyObject* raw = PyBytes_Check(obj) ? (Py_INCREF(obj), obj) : PyUnicode_AsASCIIString(obj);
  if (!raw) return nullptr;
  npy_intp n = PyBytes_GET_SIZE(raw);
  PyArrayObject* arr = new_zeroed(Type::S1, 1, &n);
  if (arr) std::memcpy(PyArray_DATA(arr), PyBytes_AS_STRING(raw), static_cast<std::size_t>(n));
  Py_DECREF(raw);
  return arr;
}

// The common case, decided without the general shape rules: an array of
// the declared rank, element type and extents, column-major, aligned,
// writeable and in native byte order.  Free extents (-1) are filled in.
// False leaves `dims` as it was.
bool exact_fit(PyArrayObject* arr, Type t, int rank, npy_intp* dims) {
  if (PyArray_NDIM(arr) != rank || t == Type::S1 || t == Type::Str || PyArray_TYPE(arr) != numpy_type(t) ||
      !PyArray_ISFARRAY(arr))
    return false;
  const npy_intp* d = PyArray_DIMS(arr);
  for (int k = 0; k < rank; ++k)
    if (dims[k] >= 0 && dims[k] != d[k]) return false;
  for (int k = 0; k < rank; ++k) dims[k] = d[k];
  return true;
}

// Copies the elements of `src` (strides given) in column-major order.
template <typename E>
void strided_copy(char* dst, const char* src, int nd, const npy_intp* dims, const npy_intp* strides) {
  npy_intp count = 1;
  for (int k = 0; k < nd; ++k) count *= dims[k];
  if (count <= 0) return;
  npy_intp idx[NPY_MAXDIMS] = {};
  const char* p = src;
  auto* out = reinterpret_cast<E*>(dst);
  for (npy_intp n = 0; n < count; ++n) {
    std::memcpy(out + n, p, sizeof(E));
    // Next index, first fastest.
    for (int k = 0; k < nd; ++k) {
      if (++idx[k] < dims[k]) {
        p += strides[k];
        break;
      }
      idx[k] = 0;
      p -= strides[k] * (dims[k] - 1);
    }
  }
}

// Whether `src` holds elements of `t` in their native form, so that a copy
// is a copy of bytes.
bool copyable_as_is(PyArrayObject* src, Type t) {
  return PyArray_TYPE(src) == numpy_type(t) && PyArray_ITEMSIZE(src) == elsize_of(t) && PyArray_ISALIGNED(src) &&
         PyArray_ISNOTSWAPPED(src);
}

// Copies `src` (copyable_as_is) into the new column-major array `dst` of
// the same shape.
void copy_as_is(PyArrayObject* dst, PyArrayObject* src) {
  char* d = static_cast<char*>(PyArray_DATA(dst));
  const char* s = static_cast<const char*>(PyArray_DATA(src));
  if (PyArray_IS_F_CONTIGUOUS(src)) {
    std::memcpy(d, s, static_cast<std::size_t>(PyArray_NBYTES(src)));
    return;
  }
  const int nd = PyArray_NDIM(src);
  const npy_intp* dims = PyArray_DIMS(src);
  const npy_intp* st = PyArray_STRIDES(src);
  switch (PyArray_ITEMSIZE(src)) {
    case 8: strided_copy<std::uint64_t>(d, s, nd, dims, st); break;
    case 4: strided_copy<std::uint32_t>(d, s, nd, dims, st); break;
    case 16: {
      struct Pair {
        std::uint64_t a, b;
      };
      strided_copy<Pair>(d, s, nd, dims, st);
      break;
    }
    default: strided_copy<std::uint8_t>(d, s, nd, dims, st); break;
  }
}

bool fits_directly(PyArrayObject* arr, Type t) {
  return PyArray_ITEMSIZE(arr) == elsize_of(t) && same_kind(arr, t) && PyArray_ISFARRAY(arr);
}

}  // namespace

PyArrayObject* array_from_object(PyObject* obj, Type t, int rank, npy_intp* dims, int intent) {
  if (intent & kArrayCreate) {
    for (int i = 0; i < rank; ++i) {
      if (dims[i] < 0) {
        std::string msg = "failed to create intent(cache|hide)|optional array-- must have defined dimensions but got (";
        for (int k = 0; k < rank; ++k) msg += std::to_string(dims[k]) + ",";
        msg += ")";
        PyErr_SetString(PyExc_ValueError, msg.c_str());
        return nullptr;
      }
    }
    return new_array(t, rank, dims, !(intent & kArrayUncleared));
  }

  if (PyArray_Check(obj)) {
    auto* arr = reinterpret_cast<PyArrayObject*>(obj);
    if (!(intent & kArrayCopy) && exact_fit(arr, t, rank, dims)) {
      Py_INCREF(arr);
      return arr;
    }
    if (!check_and_fix_dimensions(arr, rank, dims)) return nullptr;
    if (!(intent & kArrayCopy) && fits_directly(arr, t)) {
      Py_INCREF(arr);
      return arr;
    }
    if (intent & kArrayExact) {
      std::string msg = "failed to initialize intent(inout) array";
      if (!PyArray_ISFARRAY(arr)) msg += " -- input not fortran contiguous";
      if (PyArray_ITEMSIZE(arr) != elsize_of(t))
        msg += " -- expected elsize=" + std::to_string(elsize_of(t)) + " but got " +
               std::to_string(static_cast<long long>(PyArray_ITEMSIZE(arr)));
      if (!same_kind(arr, t)) {
        char buf[64];
        PyArray_Descr* want = descr_of(t);
        std::snprintf(buf, sizeof buf, " -- input '%c' not compatible to '%c'", PyArray_DESCR(arr)->type, want->type);
        Py_DECREF(want);
        msg += buf;
      }
      if (!PyArray_ISALIGNED(arr)) msg += " -- input not " + std::to_string(elsize_of(t)) + "-aligned";
      if (!PyArray_ISNOTSWAPPED(arr)) msg += " -- input not in native byte order";
      PyErr_SetString(PyExc_ValueError, msg.c_str());
      return nullptr;
    }
    const bool as_is = copyable_as_is(arr, t);
    PyArrayObject* copy = new_array(t, PyArray_NDIM(arr), PyArray_DIMS(arr), !as_is);
    if (!copy) return nullptr;
    if (as_is) {
      copy_as_is(copy, arr);
      return copy;
    }
    if (PyArray_CopyInto(copy, arr) < 0) {
      Py_DECREF(copy);
      return nullptr;
    }
    return copy;
  }

  if (intent & kArrayExact) {
    PyErr_Format(PyExc_TypeError, "failed to initialize intent(inout) array, input '%s' object is not an array",
                 Py_TYPE(obj)->tp_name);
    return nullptr;
  }

  PyArrayObject* arr = nullptr;
  if (t == Type::S1 && (PyBytes_Check(obj) || PyUnicode_Check(obj))) {
    arr = char_array_from_text(obj);
  } else {
    arr = reinterpret_cast<PyArrayObject*>(
        PyArray_FromAny(obj, descr_of(t), 0, 0, NPY_ARRAY_FARRAY | NPY_ARRAY_FORCECAST | NPY_ARRAY_ENSUREARRAY, nullptr));
  }
  if (!arr) return nullptr;
  if (!check_and_fix_dimensions(arr, rank, dims)) {
    Py_DECREF(arr);
    return nullptr;
  }
  return arr;
}

void init_convert() {
  PyObject* s1 = PyUnicode_FromString("S1");
  PyArray_DescrConverter(s1, &g_s1_descr);
  Py_DECREF(s1);
}

}  // namespace taviro::frame
