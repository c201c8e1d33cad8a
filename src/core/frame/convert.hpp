// Conversion of Python objects to the routine argument types, with the
// messages scripts see when a conversion or a shape check fails.
#pragma once

#include <complex>
#include <string>
#include <type_traits>

#include "core/frame/py.hpp"
#include "core/frame/routine.hpp"

namespace taviro::frame {

// The exception class `_taviro.error`.
extern PyObject* g_error;

// The message of a failed conversion: a fixed text, or a function that
// builds it, called only when the conversion fails (a successful call
// builds no text).  A function given must outlive the conversion call.
class ErrMess {
 public:
  ErrMess(const char* text) : text_(text) {}
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<std::string, const F&>>>
  ErrMess(const F& build) : ctx_(&build), build_(&call<F>) {}
  std::string str() const { return build_ ? build_(ctx_) : std::string(text_ ? text_ : ""); }

 private:
  template <typename F>
  static std::string call(const void* f) {
    return (*static_cast<const F*>(f))();
  }
  const char* text_ = nullptr;
  const void* ctx_ = nullptr;
  std::string (*build_)(const void*) = nullptr;
};

// Scalars.  Each returns false with an exception set; the exception class is
// that of the failed conversion when there was one, else `_taviro.error`,
// and the message is `errmess`.
bool int_from_object(int* v, PyObject* obj, const ErrMess& errmess);
bool double_from_object(double* v, PyObject* obj, const ErrMess& errmess);
bool complex_from_object(std::complex<double>* v, PyObject* obj, const ErrMess& errmess);
bool logical_from_object(bool* v, PyObject* obj, const ErrMess& errmess);

// Character value of `len` characters (len < 0: the length of the text),
// blank-padded, into a new bytes object.  Returns nullptr with an exception.
PyObject* string_from_object(PyObject* obj, long len, const ErrMess& errmess);

// How an array argument is taken.
enum ArrayIntent : int {
  kArrayIn = 1,       // use the caller's array when it already fits, else a converted copy
  kArrayCopy = 2,     // always a converted copy
  kArrayExact = 4,    // must already fit (in-place arrays)
  kArrayCreate = 8,   // a new zeroed array of the given extents
  kArrayUncleared = 16,  // with kArrayCreate: left uncleared (the routine writes all of it)
};

int numpy_type(Type t);

// Converts `obj` (ignored for kArrayCreate) into an array of `rank` with
// extents `dims` (-1: taken from the array).  On success `dims` holds the
// final extents.  Returns nullptr with the underlying exception set.
PyArrayObject* array_from_object(PyObject* obj, Type t, int rank, npy_intp* dims, int intent);

// Replaces the pending exception by one of the same class (or
// `_taviro.error` when none is pending) with message `msg`, keeping the
// original as the cause.
void raise_with_cause(const char* msg);

void init_convert();

}  // namespace taviro::frame
