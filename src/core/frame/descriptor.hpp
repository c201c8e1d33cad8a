// Declarative descriptions of the routines and module variables that the
// Python module exposes.  This header has no Python in it: library modules
// include it in their small `*_api.cpp` tables, and the generic frame
// (frame.cpp) interprets the tables at import time.
//
// A routine is described once, beside its C++ declaration:
//
//     TV_ROUTINES(math, 20,
//       TV_ROUTINE("matrixinverse", math::MatrixInverse,
//                  "a: in f8(n,n); ainv: out f8(n,n); n: in i4 = shape(a,0)"));
//
// The argument text lists the routine's arguments in library order (the
// order of the C++ parameters; a function's result comes first).  Its grammar
// and the rules that turn it into a Python signature are documented in
// docs/frame.md.  At import the frame checks every description against the
// C++ parameter types recorded here, so a description that does not fit its
// function fails loudly instead of passing wrong pointers.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/allocatable.hpp"
#include "core/array.hpp"
#include "core/function_ref.hpp"

namespace taviro::frame {

// What the frame hands the thunk for a character argument.
struct CharArg {
  char* data;
  index_t len;
};

// What the frame hands the thunk for an array whose extents come from the
// array itself.
struct ArrayArg {
  void* data;
  index_t ext[7];
};

// What the frame hands the thunk for a callback argument: either the address
// of a compiled routine with the callback's parameter list (a capsule), or a
// dispatcher that calls a Python callable.  `argv` holds one pointer per
// callback argument: the address of a scalar, or an array's data.
struct CallbackArg {
  void* function;
  void (*dispatch)(CallbackArg* self, void* const* argv);
};

}  // namespace taviro::frame

namespace taviro {

// Writable character argument of a given length (an output or in/out text).
struct CharBuf {
  char* data;
  index_t len;
  char& operator[](index_t i) const { return data[i]; }  // 0-based
  std::string_view view() const { return std::string_view(data, static_cast<std::size_t>(len)); }
  // Copies `s` and pads with blanks to the full length.
  void assign(std::string_view s) const {
    index_t k = 0;
    for (; k < len && k < static_cast<index_t>(s.size()); ++k) data[k] = s[static_cast<std::size_t>(k)];
    for (; k < len; ++k) data[k] = ' ';
  }
};

}  // namespace taviro

namespace taviro::frame {

// One argv slot per library argument: a pointer to the scalar, the array
// data, a CharArg or an ArrayArg.  For a function, slot 0 receives the result.
using Thunk = void (*)(void* const* argv);

namespace detail {

template <typename T>
struct always_false : std::false_type {};

template <typename T>
struct elem_code;
template <>
struct elem_code<int> {
  static constexpr char value = 'i';
};
template <>
struct elem_code<double> {
  static constexpr char value = 'd';
};
template <>
struct elem_code<std::complex<double>> {
  static constexpr char value = 'z';
};
template <>
struct elem_code<bool> {
  static constexpr char value = 'b';
};
template <>
struct elem_code<signed char> {  // one-byte logicals in arrays
  static constexpr char value = 'y';
};
template <>
struct elem_code<char> {
  static constexpr char value = 'c';
};

// How one C++ parameter type is fed from an argv slot, and the token that
// records its kind for the import-time check:
//   i d z b      scalar by value (or const reference)
//   I D Z B      scalar by reference (output or in/out)
//   pX / PX      pointer to const X / pointer to X (arrays, or optional scalars)
//   s / S        character in / character buffer
//   vXn / VXn    view of const X / view of X, rank n
template <typename P, typename = void>
struct param;

template <typename P>
struct param<P, std::enable_if_t<std::is_arithmetic_v<std::decay_t<P>> || std::is_same_v<std::decay_t<P>, std::complex<double>>>> {
  using T = std::remove_cv_t<std::remove_reference_t<P>>;
  static constexpr bool by_ref = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
  static decltype(auto) get(void* slot) {
    if constexpr (by_ref)
      return *static_cast<T*>(slot);
    else
      return static_cast<T>(*static_cast<const T*>(slot));
  }
  static std::string token() {
    char c = elem_code<T>::value;
    return std::string(1, by_ref ? static_cast<char>(c - 'a' + 'A') : c);
  }
};

template <typename T>
struct param<T*> {
  static T* get(void* slot) { return static_cast<T*>(slot); }
  static std::string token() {
    return std::string(1, std::is_const_v<T> ? 'p' : 'P') + elem_code<std::remove_cv_t<T>>::value;
  }
};

template <>
struct param<std::string_view> {
  static std::string_view get(void* slot) {
    auto* c = static_cast<CharArg*>(slot);
    return std::string_view(c->data, static_cast<std::size_t>(c->len));
  }
  static std::string token() { return "s"; }
};

template <>
struct param<CharBuf> {
  static CharBuf get(void* slot) {
    auto* c = static_cast<CharArg*>(slot);
    return CharBuf{c->data, c->len};
  }
  static std::string token() { return "S"; }
};

template <typename T, int R>
struct param<View<T, R>> {
  static View<T, R> get(void* slot) {
    auto* a = static_cast<ArrayArg*>(slot);
    std::array<index_t, R> e{};
    for (int k = 0; k < R; ++k) e[k] = a->ext[k];
    return View<T, R>(static_cast<T*>(a->data), e);
  }
  static std::string token() {
    return std::string(1, std::is_const_v<T> ? 'v' : 'V') + elem_code<std::remove_cv_t<T>>::value +
           std::to_string(R);
  }
};

// What a callback dispatcher finds in its argv for one C++ argument: the
// address of a scalar, an array's data, or a CharArg for characters.
template <typename A>
struct CallbackSlot {
  explicit CallbackSlot(A& a) : a_(a) {}
  void* ptr() const {
    if constexpr (std::is_pointer_v<std::remove_reference_t<A>>)
      return const_cast<void*>(static_cast<const void*>(a_));
    else
      return const_cast<void*>(static_cast<const void*>(&a_));
  }
  A& a_;
};
template <>
struct CallbackSlot<std::string_view> {
  explicit CallbackSlot(std::string_view s) : c{const_cast<char*>(s.data()), static_cast<index_t>(s.size())} {}
  void* ptr() { return &c; }
  CharArg c;
};
template <>
struct CallbackSlot<CharBuf> {
  explicit CallbackSlot(CharBuf b) : c{b.data, b.len} {}
  void* ptr() { return &c; }
  CharArg c;
};

template <typename Fn>
struct fn_traits;

template <typename... A>
struct param<FunctionRef<void(A...)>> {
  template <std::size_t... I>
  static void dispatch(CallbackArg* cb, std::tuple<CallbackSlot<A>...>& slots, std::index_sequence<I...>) {
    void* argv[sizeof...(A) + 1] = {std::get<I>(slots).ptr()..., nullptr};
    cb->dispatch(cb, argv);
  }
  static void invoke(void* self, A... a) {
    std::tuple<CallbackSlot<A>...> slots{CallbackSlot<A>(a)...};
    dispatch(static_cast<CallbackArg*>(self), slots, std::index_sequence_for<A...>{});
  }
  static FunctionRef<void(A...)> get(void* slot) {
    auto* cb = static_cast<CallbackArg*>(slot);
    if (cb->function) return FunctionRef<void(A...)>(reinterpret_cast<void (*)(A...)>(cb->function));
    return FunctionRef<void(A...)>(cb, &invoke);
  }
  static std::string token() {
    std::string t = "f(";
    bool first = true;
    ((t.append(first ? "" : ","), t.append(param<A>::token()), first = false), ...);
    t.push_back(')');
    return t;
  }
};

template <typename R, typename... P>
struct fn_traits<R (*)(P...)> {
  template <R (*F)(P...), std::size_t... I>
  static void call(void* const* argv, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      F(param<P>::get(argv[I])...);
    } else {
      *static_cast<R*>(argv[0]) = F(param<P>::get(argv[I + 1])...);
    }
  }
  template <R (*F)(P...)>
  static void thunk(void* const* argv) {
    call<F>(argv, std::index_sequence_for<P...>{});
  }
  static std::string tokens() {
    std::string t;
    if constexpr (!std::is_void_v<R>) {
      t.push_back('R');
      t.append(param<R>::token());
    }
    ((t.append(t.empty() ? "" : ","), t.append(param<P>::token())), ...);
    return t;
  }
};

}  // namespace detail

struct RoutineDesc {
  const char* name;       // Python name (lower case)
  void* address;          // the library routine, exposed as the `_cpointer` capsule
  Thunk thunk;            // calls the routine from an argv array
  std::string (*tokens)();  // C++ parameter kinds, checked against `args` at import
  const char* args;       // argument description (docs/frame.md)
};

template <auto F>
RoutineDesc make_routine(const char* name, const char* args) {
  using Tr = detail::fn_traits<decltype(F)>;
  return RoutineDesc{name, reinterpret_cast<void*>(F), &Tr::template thunk<F>, &Tr::tokens, args};
}

// Module variables.
enum class VarKind { Constant, Scalar, Character, Allocatable };

struct VariableDesc {
  const char* name;
  VarKind kind;
  ElemKind elem;           // Int32 / Float64 for numbers, Char for characters
  int rank;                // 0 for scalars and characters, 1..4 for allocatables
  index_t length;          // characters: declared length
  void* data;              // scalars, constants and characters: the storage
  AllocatableBase* alloc;  // allocatables
  bool fixed = false;      // allocatables whose storage only the library changes
};

inline VariableDesc constant(const char* name, const int& v) {
  return {name, VarKind::Constant, ElemKind::Int32, 0, 0, const_cast<int*>(&v), nullptr};
}
inline VariableDesc scalar(const char* name, int& v) {
  return {name, VarKind::Scalar, ElemKind::Int32, 0, 0, &v, nullptr};
}
inline VariableDesc scalar(const char* name, double& v) {
  return {name, VarKind::Scalar, ElemKind::Float64, 0, 0, &v, nullptr};
}
inline VariableDesc scalar(const char* name, bool& v) {  // one-byte logical
  return {name, VarKind::Scalar, ElemKind::Bool, 0, 0, &v, nullptr};
}
template <std::size_t N>
VariableDesc character(const char* name, char (&v)[N]) {
  return {name, VarKind::Character, ElemKind::Char, 0, static_cast<index_t>(N), v, nullptr};
}
inline VariableDesc allocatable(const char* name, AllocatableBase& a) {
  return {name, VarKind::Allocatable, a.kind(), a.rank(), 0, nullptr, &a};
}
// An allocatable array that scripts fill but never free or resize: assigning
// None or a value of other extents is refused (so is any assignment while it
// is unallocated); its storage changes only through the library.
template <typename T, int R>
VariableDesc fixed_allocatable(const char* name, Allocatable<T, R>& a) {
  return {name, VarKind::Allocatable, elem_kind_of<T>(), R, 0, nullptr, &a, true};
}

// Registration.  `order` sorts the tables that contribute to one module (the
// members of a module keep their declaration order: tables by order, entries
// in table order).
struct Registrar {
  Registrar(const char* module, int order, const RoutineDesc* begin, std::size_t n);
  Registrar(const char* module, int order, const VariableDesc* begin, std::size_t n);
};

}  // namespace taviro::frame

#define TV_CAT_(a, b) a##b
#define TV_CAT(a, b) TV_CAT_(a, b)

// Describes one routine: Python name, C++ function, argument text.
#define TV_ROUTINE(pyname, fn, args) ::taviro::frame::make_routine<&fn>(pyname, args)

// A table of routine descriptions for Python module `module`; `order` places
// the table among the other tables of that module (unique per module).
#define TV_ROUTINES(module, order, ...)                                                        \
  static const ::taviro::frame::RoutineDesc TV_CAT(tv_routines_##module##_, order)[] = {__VA_ARGS__};     \
  static const ::taviro::frame::Registrar TV_CAT(tv_routines_reg_##module##_, order)(                     \
      #module, order, TV_CAT(tv_routines_##module##_, order),                                             \
      sizeof(TV_CAT(tv_routines_##module##_, order)) / sizeof(::taviro::frame::RoutineDesc))

// A table of module variables, in declaration order.
#define TV_VARIABLES(module, order, ...)                                                       \
  static const ::taviro::frame::VariableDesc TV_CAT(tv_variables_##module##_, order)[] = {__VA_ARGS__};   \
  static const ::taviro::frame::Registrar TV_CAT(tv_variables_reg_##module##_, order)(                    \
      #module, order, TV_CAT(tv_variables_##module##_, order),                                            \
      sizeof(TV_CAT(tv_variables_##module##_, order)) / sizeof(::taviro::frame::VariableDesc))
