/*
 * Compiles an expression string into a postfix instruction list and evaluates it on a fixed-size
 * stack. ExprParser reads the text by recursive descent. It appends instructions to the Expr it
 * fills and records which arguments are read as scalars and which arrays are read through
 * len/shape/size; bare names go through the caller's resolver. The Expr constructor then checks
 * how deep the program's stack gets and, for a single step or a relation between two simple steps,
 * picks a direct form that evaluation uses instead of run. run interprets the program, with arith
 * and Expr::compare handling mixed integers and reals.
 */
#include "core/frame/expr.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/frame/registry.hpp"

namespace taviro::frame {

namespace {
// Bounds both the constructor's depth check and run's stack array, so a program that passes the
// check never writes past the array.
constexpr int kStackDepth = 32;  // deepest expression accepted

// The storage of scalar module variable `module.name` (an integer or real
// scalar or constant), or null.
const VariableDesc* module_scalar(const std::string& module, const std::string& name) {
  for (const Table& t : registered_tables()) {
    if (!t.variables || t.module != module) continue;
    for (std::size_t k = 0; k < t.count; ++k) {
      const VariableDesc& v = t.variables[k];
      // The first entry of this module with the given name decides: if it is not an Int32 or
      // Float64 scalar or constant, the search ends with null and later tables are not searched.
      if (std::strcmp(v.name, name.c_str()) != 0) continue;
      if ((v.kind == VarKind::Scalar || v.kind == VarKind::Constant) &&
          (v.elem == ElemKind::Int32 || v.elem == ElemKind::Float64))
        return &v;
      return nullptr;
    }
  }
  return nullptr;
}
}  // namespace

// Recursive-descent parser emitting postfix code.
// Grammar (C precedence):  or := and ('||' and)* ; and := cmp ('&&' cmp)* ;
// cmp := add (relop add)? ; add := mul (('+'|'-') mul)* ;
// mul := unary (('*'|'/'|'%') unary)* ; unary := ('-'|'+'|'!') unary | primary ;
// primary := number | name | name '(' args ')' | '(' or ')'
class ExprParser {
 public:
  // Holds references to the text, resolver and output, so all three must outlive parse();
  // instructions and reference lists are appended to the Expr being built.
  ExprParser(const std::string& s, const Expr::Resolver& r, Expr& out) : s_(s), resolve_(r), out_(out) {}

  void parse() {
    parse_or();
    skip();
    // Leftover text is an error: "n m" compiles n, then fails with unexpected 'm'.
    if (pos_ != s_.size()) fail("unexpected '" + s_.substr(pos_) + "'");
  }

 private:
  const std::string& s_;
  const Expr::Resolver& resolve_;
  Expr& out_;
  std::size_t pos_ = 0;

  // Throws out of the Expr constructor, so a partly filled program is never used.
  [[noreturn]] void fail(const std::string& why) {
    throw ExprError("in expression '" + s_ + "': " + why);
  }
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool eat(const char* tok) {
    skip();
    std::size_t n = std::char_traits<char>::length(tok);
    if (s_.compare(pos_, n, tok) == 0) {
      // do not take '<' from '<=' or '=' from '=='
      if (n == 1 && pos_ + 1 < s_.size() && (tok[0] == '<' || tok[0] == '>' || tok[0] == '!') && s_[pos_ + 1] == '=')
        return false;
      pos_ += n;
      return true;
    }
    return false;
  }
  // The var field stays null here; the module-variable case sets it on the instruction just
  // emitted.
  void emit(Expr::Op op, int arg = 0, std::int64_t i = 0, double d = 0.0) {
    out_.code_.push_back(Expr::Instr{op, arg, i, d});
  }

  void parse_or() {
    parse_and();
    // Left-associative, and both operands are always compiled; run's And and Or evaluate both
    // sides, with no short-circuit.
    while (eat("||")) {
      parse_and();
      emit(Expr::Op::Or);
    }
  }
  void parse_and() {
    parse_cmp();
    while (eat("&&")) {
      parse_cmp();
      emit(Expr::Op::And);
    }
  }
  // At most one relation: "a<b<c" compiles a<b and leaves "<c", which parse() rejects.
  // Two-character tokens come first so ">=" is not read as ">" followed by "=".
  void parse_cmp() {
    parse_add();
    static const std::pair<const char*, Expr::Op> ops[] = {{"==", Expr::Op::Eq}, {"!=", Expr::Op::Ne},
                                                           {">=", Expr::Op::Ge}, {"<=", Expr::Op::Le},
                                                           {">", Expr::Op::Gt},  {"<", Expr::Op::Lt}};
    for (const auto& [tok, op] : ops) {
      if (eat(tok)) {
        parse_add();
        emit(op);
        return;
      }
    }
  }
  // Left-associative: "a-b-c" emits a b Sub c Sub, that is (a-b)-c.
  void parse_add() {
    parse_mul();
    for (;;) {
      if (eat("+")) {
        parse_mul();
        emit(Expr::Op::Add);
      } else if (eat("-")) {
        parse_mul();
        emit(Expr::Op::Sub);
      } else {
        return;
      }
    }
  }
  void parse_mul() {
    parse_unary();
    for (;;) {
      if (eat("*")) {
        parse_unary();
        emit(Expr::Op::Mul);
      } else if (eat("/")) {
        parse_unary();
        emit(Expr::Op::Div);
      } else if (eat("%")) {
        parse_unary();
        emit(Expr::Op::Mod);
      } else {
        return;
      }
    }
  }
  void parse_unary() {
    // A leading minus compiles to its operand followed by Neg ("-2" is Int 2, Neg), and unary plus
    // emits nothing.
    if (eat("-")) {
      parse_unary();
      emit(Expr::Op::Neg);
    } else if (eat("+")) {
      parse_unary();
    } else if (eat("!")) {
      parse_unary();
      emit(Expr::Op::Not);
    } else {
      parse_primary();
    }
  }
  // Returns an empty string when no letter, digit or underscore is at the cursor; callers must
  // check for that.
  std::string ident() {
    skip();
    std::size_t b = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    return s_.substr(b, pos_ - b);
  }
  int array_arg() {
    std::string name = ident();
    int a = resolve_(name);
    if (a < 0) fail("unknown argument '" + name + "'");
    // Each array argument is listed once, however often it is used.
    if (std::find(out_.array_refs_.begin(), out_.array_refs_.end(), a) == out_.array_refs_.end())
      out_.array_refs_.push_back(a);
    return a;
  }
  void parse_primary() {
    skip();
    if (pos_ >= s_.size()) fail("unexpected end");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      parse_or();
      if (!eat(")")) fail("missing ')'");
      return;
    }
    // Both parses start at the same place, and whichever consumes more wins: "12" ends at the same
    // point for both and gives Int 12, while "1.5", ".5" and "1e3" go further with strtod and give
    // Real.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* b = s_.c_str() + pos_;
      char* e1 = nullptr;
      char* e2 = nullptr;
      long long iv = std::strtoll(b, &e1, 10);
      double dv = std::strtod(b, &e2);
      if (e2 > e1) {
        pos_ += static_cast<std::size_t>(e2 - b);
        // Fortran-style kind suffix (1.0_dp) is not part of the language.
        emit(Expr::Op::Real, 0, 0, dv);
      } else {
        pos_ += static_cast<std::size_t>(e1 - b);
        emit(Expr::Op::Int, 0, iv);
      }
      return;
    }
    std::string name = ident();
    if (name.empty()) fail(std::string("unexpected '") + c + "'");
    if (eat("(")) {
      // len and size take a bare array name, not an expression: Len reads extent 0, and Size
      // multiplies all extents at run time.
      if (name == "len" || name == "size") {
        int a = array_arg();
        if (name == "len") out_.uses_len_ = true;
        if (!eat(")")) fail("missing ')'");
        emit(name == "len" ? Expr::Op::Len : Expr::Op::Size, a);
        return;
      }
      if (name == "shape") {
        int a = array_arg();
        if (!eat(",")) fail("shape(x,k) needs a dimension");
        skip();
        char* e = nullptr;
        // The dimension must be an integer literal, e.g. shape(a,1) emits Shape with i=1; run
        // gives 1 for a dimension at or beyond the array's rank.
        long k = std::strtol(s_.c_str() + pos_, &e, 10);
        if (e == s_.c_str() + pos_) fail("shape(x,k) needs a literal dimension");
        pos_ = static_cast<std::size_t>(e - s_.c_str());
        if (!eat(")")) fail("missing ')'");
        emit(Expr::Op::Shape, a, k);
        return;
      }
      // Arguments of the other functions are full expressions, parsed before the name is looked
      // up, so an unknown function is reported only after its arguments parse.
      int nargs = 0;
      if (!eat(")")) {
        do {
          parse_or();
          ++nargs;
        } while (eat(","));
        if (!eat(")")) fail("missing ')'");
      }
      static const std::pair<const char*, Expr::Op> fns[] = {
          {"abs", Expr::Op::Abs},     {"min", Expr::Op::Min},     {"max", Expr::Op::Max},
          {"ceil", Expr::Op::Ceil},   {"floor", Expr::Op::Floor}, {"log10", Expr::Op::Log10},
          {"sqrt", Expr::Op::Sqrt},   {"int", Expr::Op::ToInt},   {"real", Expr::Op::ToReal},
          {"dble", Expr::Op::ToReal}};
      for (const auto& [fname, op] : fns) {
        if (name == fname) {
          bool variadic = (op == Expr::Op::Min || op == Expr::Op::Max);
          // min and max need two or more arguments and the rest exactly one; the count goes into
          // arg so run knows how many values to pop.
          if (variadic ? nargs < 2 : nargs != 1) fail("wrong number of arguments to " + name);
          emit(op, nargs);
          return;
        }
      }
      fail("unknown function '" + name + "'");
    }
    // The '.' must follow the name directly, with no space. The instruction keeps a pointer to the
    // variable's storage, so each evaluation reads the current value.
    if (pos_ < s_.size() && s_[pos_] == '.') {  // module.variable
      ++pos_;
      std::string var = ident();
      const VariableDesc* v = module_scalar(name, var);
      if (!v) fail("'" + name + "." + var + "' is not an integer or real scalar module variable");
      emit(v->elem == ElemKind::Int32 ? Expr::Op::VarInt : Expr::Op::VarReal);
      out_.code_.back().var = v->data;
      return;
    }
    // A plain name is a scalar argument, listed once in scalar_refs_.
    int a = resolve_(name);
    if (a < 0) fail("unknown argument '" + name + "'");
    if (std::find(out_.scalar_refs_.begin(), out_.scalar_refs_.end(), a) == out_.scalar_refs_.end())
      out_.scalar_refs_.push_back(a);
    emit(Expr::Op::Arg, a);
  }
};

Expr::Expr(const std::string& text, const Resolver& resolve) : text_(text) {
  ExprParser(text_, resolve, *this).parse();
  // The evaluator runs on a fixed stack; refuse deeper expressions here.
  int depth = 0, peak = 0;
  for (const Instr& in : code_) {
    switch (in.op) {
      case Op::Int: case Op::Real: case Op::Arg: case Op::Len: case Op::Shape: case Op::Size:
      case Op::VarInt: case Op::VarReal: ++depth; break;
      case Op::Neg: case Op::Not: case Op::Abs: case Op::Ceil: case Op::Floor: case Op::Log10:
      case Op::Sqrt: case Op::ToInt: case Op::ToReal: break;
      case Op::Min: case Op::Max: depth -= in.arg - 1; break;
      default: --depth; break;
    }
    peak = std::max(peak, depth);
  }
  if (peak > kStackDepth) throw ExprError("expression too deep: " + text_);
  // Only Int, Arg, Len and Shape can be a direct operand; Real, Size and module variables keep the
  // program form.
  auto single = [](const Instr& in, Operand* o) {
    switch (in.op) {
      case Op::Int: o->form = Form::Int; break;
      case Op::Arg: o->form = Form::Arg; break;
      case Op::Len: o->form = Form::Len; break;
      case Op::Shape: o->form = Form::Shape; break;
      default: return false;
    }
    o->arg = in.arg;
    o->i = in.i;
    return true;
  };
  // Relies on Lt..Ne being contiguous in Op. Example: "len(x)>=n" compiles to Len, Arg, Ge and
  // becomes Form::Compare.
  if (code_.size() == 3 && code_[2].op >= Op::Lt && code_[2].op <= Op::Ne && single(code_[0], &lhs_) &&
      single(code_[1], &rhs_)) {
    form_ = Form::Compare;
    rel_ = code_[2].op;
  }
  // A single Int, Arg, Len or Shape step is evaluated directly, e.g. "3" gives Form::Int with
  // i0_=3; other single steps still run.
  if (code_.size() == 1) {
    a0_ = code_[0].arg;
    i0_ = code_[0].i;
    switch (code_[0].op) {
      case Op::Int: form_ = Form::Int; break;
      case Op::Arg: form_ = Form::Arg; break;
      case Op::Len: form_ = Form::Len; break;
      case Op::Shape: form_ = Form::Shape; break;
      default: break;
    }
  }
}

bool Expr::constant() const {
  // An empty expression counts as not constant.
  if (code_.empty()) return false;
  for (const Instr& in : code_)
    switch (in.op) {
      case Op::Arg: case Op::Len: case Op::Shape: case Op::Size: case Op::VarInt: case Op::VarReal: return false;
      default: break;
    }
  return true;
}

namespace {
Value arith(Expr::Op op, const Value& a, const Value& b) {
  using Op = Expr::Op;
  // Two integers keep integer arithmetic (7/2 is 3); a real on either side makes the result real
  // (7/2.0 is 3.5). An integer division or remainder by zero gives 0.
  if (a.is_int && b.is_int) {
    std::int64_t x = a.i, y = b.i;
    switch (op) {
      case Op::Add: return Value::of_int(x + y);
      case Op::Sub: return Value::of_int(x - y);
      case Op::Mul: return Value::of_int(x * y);
      case Op::Div: return y == 0 ? Value::of_int(0) : Value::of_int(x / y);
      case Op::Mod: return y == 0 ? Value::of_int(0) : Value::of_int(x % y);
      default: break;
    }
  }
  double x = a.real(), y = b.real();
  switch (op) {
    case Op::Add: return Value::of_real(x + y);
    case Op::Sub: return Value::of_real(x - y);
    case Op::Mul: return Value::of_real(x * y);
    case Op::Div: return Value::of_real(x / y);
    case Op::Mod: return Value::of_real(std::fmod(x, y));
    default: return Value::of_int(0);
  }
}
}  // namespace

Value Expr::run(const EvalContext& ctx) const {
  // The stack is left uninitialised: every slot is written before it is read.
  union Entry {
    // The union lets the array exist without constructing 32 Values.
    Entry() {}
    Value v;
  };
  Entry stack[kStackDepth];
  struct View {
    Entry* e;
    Value& operator[](int k) const { return e[k].v; }
  } st{stack};
  // sp counts filled slots; each case moves it as the constructor's depth count predicts.
  int sp = 0;
  for (const Instr& in : code_) {
    switch (in.op) {
      case Op::Int: st[sp++] = Value::of_int(in.i); break;
      case Op::Real: st[sp++] = Value::of_real(in.d); break;
      case Op::Arg: st[sp++] = ctx.scalar(in.arg); break;
      case Op::Len: st[sp++] = Value::of_int(ctx.extent(in.arg, 0)); break;
      case Op::Shape: st[sp++] = Value::of_int(in.i < ctx.rank(in.arg) ? ctx.extent(in.arg, static_cast<int>(in.i)) : 1); break;
      case Op::VarInt: st[sp++] = Value::of_int(*static_cast<const int*>(in.var)); break;
      case Op::VarReal: st[sp++] = Value::of_real(*static_cast<const double*>(in.var)); break;
      case Op::Size: {
        std::int64_t s = 1;
        for (int k = 0; k < ctx.rank(in.arg); ++k) s *= ctx.extent(in.arg, k);
        st[sp++] = Value::of_int(s);
        break;
      }
      case Op::Neg: {
        Value& v = st[sp - 1];
        v = v.is_int ? Value::of_int(-v.i) : Value::of_real(-v.d);
        break;
      }
      case Op::Not: st[sp - 1] = Value::of_int(!st[sp - 1].truth()); break;
      case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod:
        st[sp - 2] = arith(in.op, st[sp - 2], st[sp - 1]);
        --sp;
        break;
      case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: case Op::Eq: case Op::Ne:
        st[sp - 2] = Value::of_int(Expr::compare(in.op, st[sp - 2], st[sp - 1]));
        --sp;
        break;
      case Op::And: st[sp - 2] = Value::of_int(st[sp - 2].truth() && st[sp - 1].truth()); --sp; break;
      case Op::Or: st[sp - 2] = Value::of_int(st[sp - 2].truth() || st[sp - 1].truth()); --sp; break;
      case Op::Abs: {
        Value& v = st[sp - 1];
        v = v.is_int ? Value::of_int(v.i < 0 ? -v.i : v.i) : Value::of_real(std::fabs(v.d));
        break;
      }
      case Op::Min: case Op::Max: {
        // The first of the last in.arg values is the start; a later value replaces it only if
        // strictly smaller (Min) or larger (Max), so ties keep the earlier one.
        Value r = st[sp - in.arg];
        for (int k = sp - in.arg + 1; k < sp; ++k) {
          bool less = Expr::compare(Op::Lt, st[k], r);
          if (in.op == Op::Min ? less : Expr::compare(Op::Gt, st[k], r)) r = st[k];
        }
        sp -= in.arg;
        st[sp++] = r;
        break;
      }
      // These always give reals, even for integer input: ceil(7) is 7.0.
      case Op::Ceil: st[sp - 1] = Value::of_real(std::ceil(st[sp - 1].real())); break;
      case Op::Floor: st[sp - 1] = Value::of_real(std::floor(st[sp - 1].real())); break;
      case Op::Log10: st[sp - 1] = Value::of_real(std::log10(st[sp - 1].real())); break;
      case Op::Sqrt: st[sp - 1] = Value::of_real(std::sqrt(st[sp - 1].real())); break;
      // Value::integer truncates toward zero and gives 0 for NaN or values out of range.
      case Op::ToInt: st[sp - 1] = Value::of_int(st[sp - 1].integer()); break;
      case Op::ToReal: st[sp - 1] = Value::of_real(st[sp - 1].real()); break;
    }
  }
  // An empty program yields integer 0.
  return sp > 0 ? st[sp - 1] : Value::of_int(0);
}

}  // namespace taviro::frame
