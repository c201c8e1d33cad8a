// A non-owning reference to something callable as void(Args...): a plain
// function, a lambda or any function object that outlives the call.  Library
// routines that take a user function (the root finders, the numerical
// tangent, the solver-convention adapters) take a FunctionRef, so C++
// callers pass lambdas with no heap and no Python on the way.
#pragma once

#include <type_traits>
#include <utility>

namespace taviro {

template <typename Sig>
class FunctionRef;

template <typename... A>
class FunctionRef<void(A...)> {
 public:
  using Invoker = void (*)(void*, A...);

  FunctionRef(void (*fn)(A...)) : obj_(reinterpret_cast<void*>(fn)), call_(&call_function) {}

  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                                    std::is_invocable_v<F&, A...>>>
  FunctionRef(F&& f) : obj_(const_cast<void*>(static_cast<const void*>(&f))), call_(&call_object<std::remove_reference_t<F>>) {}

  // A context pointer and the routine that calls through it.
  FunctionRef(void* obj, Invoker call) : obj_(obj), call_(call) {}

  void operator()(A... a) const { call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  Invoker call_;

  static void call_function(void* fn, A... a) { reinterpret_cast<void (*)(A...)>(fn)(std::forward<A>(a)...); }
  template <typename F>
  static void call_object(void* f, A... a) {
    (*static_cast<F*>(f))(std::forward<A>(a)...);
  }
};

}  // namespace taviro
