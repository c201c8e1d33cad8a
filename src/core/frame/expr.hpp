// Small expression language of the argument descriptions: extent defaults,
// extent relations, computed lengths and default fills.  Expressions are
// compiled once at import into a postfix program (or, for the common extent
// forms, a single direct step) and evaluated per call without allocation.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace taviro::frame {

// A value is an integer or a real; arithmetic between two integers follows C
// (truncating division), anything involving a real is real.
struct Value {
  bool is_int = true;
  std::int64_t i = 0;
  double d = 0.0;

  static Value of_int(std::int64_t v) { return Value{true, v, 0.0}; }
  static Value of_real(double v) { return Value{false, 0, v}; }
  double real() const { return is_int ? static_cast<double>(i) : d; }
  std::int64_t integer() const {
    if (is_int) return i;
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;  // NaN or out of range
    return static_cast<std::int64_t>(d);
  }
  bool truth() const { return is_int ? i != 0 : d != 0.0; }
};

// What an expression may ask of the call in progress.
class EvalContext {
 public:
  virtual ~EvalContext() = default;
  virtual Value scalar(int arg) const = 0;                  // value of a scalar argument
  virtual std::int64_t extent(int arg, int dim) const = 0;  // extent of an array argument
  virtual int rank(int arg) const = 0;
};

struct ExprError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Expr {
 public:
  enum class Op : std::uint8_t {
    Int, Real, Arg, Len, Shape, Size, VarInt, VarReal,
    Neg, Not, Add, Sub, Mul, Div, Mod, Lt, Le, Gt, Ge, Eq, Ne, And, Or,
    Abs, Min, Max, Ceil, Floor, Log10, Sqrt, ToInt, ToReal,
  };
  struct Instr {
    Op op;
    int arg = 0;          // argument index for Arg/Len/Shape/Size; arity for Min/Max
    std::int64_t i = 0;   // literal, or dimension for Shape
    double d = 0.0;
    const void* var = nullptr;  // VarInt/VarReal: the module variable's storage
  };

  // Resolves a name to an argument index; returns -1 when unknown.  A
  // qualified name `module.variable` is a scalar integer or real module
  // variable instead, read each time the expression is evaluated.
  using Resolver = std::function<int(const std::string&)>;

  Expr() = default;
  Expr(const std::string& text, const Resolver& resolve);

  bool empty() const { return code_.empty(); }
  const std::string& text() const { return text_; }
  // Single-instruction expressions (a literal, an argument, len(x),
  // shape(x,k)), the common extent forms, are evaluated directly; others run
  // the postfix program.
  Value eval(const EvalContext& ctx) const { return eval_in(ctx); }
  // The same, with the context's own type known to the caller (a final
  // class: its accessors are then called directly).
  template <typename Ctx>
  Value eval_in(const Ctx& ctx) const {
    switch (form_) {
      case Form::Int: return Value::of_int(i0_);
      case Form::Arg: return ctx.scalar(a0_);
      case Form::Len: return Value::of_int(ctx.extent(a0_, 0));
      case Form::Shape: return Value::of_int(i0_ < ctx.rank(a0_) ? ctx.extent(a0_, static_cast<int>(i0_)) : 1);
      case Form::Compare: return Value::of_int(compare(rel_, operand(ctx, lhs_), operand(ctx, rhs_)));
      default: return run(ctx);
    }
  }

  // The relation `op` (Lt .. Ne) between two values.
  static bool compare(Op op, const Value& a, const Value& b) {
    if (a.is_int && b.is_int) {
      switch (op) {
        case Op::Lt: return a.i < b.i;
        case Op::Le: return a.i <= b.i;
        case Op::Gt: return a.i > b.i;
        case Op::Ge: return a.i >= b.i;
        case Op::Eq: return a.i == b.i;
        default: return a.i != b.i;
      }
    }
    const double x = a.real(), y = b.real();
    switch (op) {
      case Op::Lt: return x < y;
      case Op::Le: return x <= y;
      case Op::Gt: return x > y;
      case Op::Ge: return x >= y;
      case Op::Eq: return x == y;
      default: return x != y;
    }
  }

  // The argument a single-argument expression names (-1 otherwise), and
  // whether the expression is a literal integer (with its value).
  int single_arg() const { return form_ == Form::Arg ? a0_ : -1; }
  bool literal(std::int64_t* v) const {
    if (form_ != Form::Int) return false;
    *v = i0_;
    return true;
  }
  // Reads no argument and no module variable: the same value on every call.
  bool constant() const;

  // Arguments referenced as scalars, and arrays referenced through
  // len/shape/size.
  const std::vector<int>& scalar_refs() const { return scalar_refs_; }
  const std::vector<int>& array_refs() const { return array_refs_; }
  bool uses_len() const { return uses_len_; }

 private:
  // Single-step forms, and the relation between two of them (the common
  // extent relations len(x)>=n, shape(a,0)==n).
  enum class Form : std::uint8_t { Program, Int, Arg, Len, Shape, Compare };
  struct Operand {
    Form form = Form::Int;
    int arg = 0;
    std::int64_t i = 0;
  };
  template <typename Ctx>
  static Value operand(const Ctx& ctx, const Operand& o) {
    switch (o.form) {
      case Form::Int: return Value::of_int(o.i);
      case Form::Arg: return ctx.scalar(o.arg);
      case Form::Len: return Value::of_int(ctx.extent(o.arg, 0));
      default: return Value::of_int(o.i < ctx.rank(o.arg) ? ctx.extent(o.arg, static_cast<int>(o.i)) : 1);
    }
  }
  Value run(const EvalContext& ctx) const;

  std::string text_;
  std::vector<Instr> code_;
  Form form_ = Form::Program;
  int a0_ = 0;             // single-step forms: the argument
  std::int64_t i0_ = 0;    // and the literal or dimension
  Operand lhs_, rhs_;      // Compare: the two sides
  Op rel_ = Op::Eq;        // and the relation
  std::vector<int> scalar_refs_;
  std::vector<int> array_refs_;
  bool uses_len_ = false;
  friend class ExprParser;
};

}  // namespace taviro::frame
