// The routine model behind the Python wrappers: ordinals, signatures,
// argument-parser formats, extent relations and processing order.
#include <string>

#include "check.hpp"
#include "core/frame/routine.hpp"

using namespace taviro;
using namespace taviro::frame;

namespace {
void many(int, int, int, int, int, int, int, int, int, int, int, int, int, double*, int) {}
double pick(const double* x, int n, int k) { return n > 0 && k >= 1 && k <= n ? x[k - 1] : 0.0; }
void scale(double* a, double c, int n) {}
void square(const double* a, double* b, int n) {}
void two(double* a, double* b, int n) {}
void bounded(const double* a, int n, int flag) {}
void weights(const double* w, double* o, const double* v, int n) {}
void shares(double* w, const double* v, int n) {}
}  // namespace

TEST(ordinals_follow_the_last_digit) {
  const char* want[] = {"", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th",
                        "11st", "12nd", "13rd", "14th", "20th", "21st", "22nd", "23rd"};
  int n[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 20, 21, 22, 23};
  for (int i = 1; i < 19; ++i) CHECK(ordinal(n[i]) == want[i]);
}

TEST(signature_format_and_docstring) {
  static const RoutineDesc d = TV_ROUTINE("pick", pick, "pick: out f8; x: in f8(n); n: in i4 = len(x); k: in i4");
  auto r = build_routine("math", d);
  CHECK(r->signature == "pick = pick(x,k,[n])");
  CHECK(r->format == "OO|O:_taviro.math.pick");
  CHECK(r->args[2].check_text == "len(x)>=n");
  CHECK(r->doc.find("Other Parameters\n----------------\nn : input int, optional\n    Default: len(x)") !=
        std::string::npos);
  CHECK(r->doc.find("Returns\n-------\npick : float") != std::string::npos);
}

TEST(thirteen_parameters_count_as_arguments_in_order) {
  static const RoutineDesc d = TV_ROUTINE(
      "many", many,
      "a1: in i4; a2: in i4; a3: in i4; a4: in i4; a5: in i4; a6: in i4; a7: in i4; a8: in i4; a9: in i4; "
      "a10: in i4; a11: in i4; a12: in i4; a13: in i4; v: inout f8(n); n: in i4 = len(v)");
  auto r = build_routine("toplevel", d);
  CHECK(r->args[10].ordinal == 11);
  CHECK(r->signature == "v = many(a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,v,[n,overwrite_v])");
  CHECK(r->format == "OOOOOOOOOOOOOO|Oi:_taviro.toplevel.many");
}

TEST(square_matrix_extent_comes_from_the_array_first) {
  static const RoutineDesc d = TV_ROUTINE("square", square, "a: in f8(n,n); b: out f8(n,n); n: in i4 = shape(a,0)");
  auto r = build_routine("math", d);
  CHECK(r->args[0].free_dim[0] && r->args[0].free_dim[1]);
  CHECK(!r->args[1].free_dim[0]);
  CHECK(r->order[0] == 0 && r->order[1] == 2 && r->order[2] == 1);  // a, n, b
  CHECK(r->args[2].check_text == "shape(a,0)==n");
}

// An output the routine writes in full is created uncleared; to Python it is
// an ordinary output.
TEST(written_output_is_an_output_created_uncleared) {
  static const RoutineDesc d = TV_ROUTINE("square", square, "a: in f8(n,n); b: written f8(n,n); n: in i4 = shape(a,0)");
  auto r = build_routine("math", d);
  CHECK(r->args[1].intent == Intent::Out && r->args[1].written && r->args[1].returned);
  CHECK(!r->args[0].written);
  CHECK(r->signature == "b = square(a,[n])");
}

TEST(descriptions_that_do_not_fit_the_function_are_refused) {
  struct Case {
    const char* args;
    const char* why;
  } cases[] = {
      {"a: inout f8(n); c: out f8; n: in i4 = len(a)", "C++ parameter"},      // c is read, not written
      {"a: inout f8(2); c: in f8", "describes 2 arguments"},                   // one missing
      {"a: inout f8(n); c: in f8; n: in i4 = len(q)", "unknown argument 'q'"},  // bad expression
      {"a: inout f8(n); c: in f9; n: in i4", "unknown type"},
      {"a: inout f8(n); c: in f8; n: written i4", "only an array"},  // nothing to leave uncleared
  };
  for (const auto& c : cases) {
    RoutineDesc d = TV_ROUTINE("scale", scale, "");
    d.args = c.args;
    bool refused = false;
    try {
      build_routine("math", d);
    } catch (const DescriptionError& e) {
      refused = std::string(e.what()).find(c.why) != std::string::npos;
      if (!refused) std::printf("unexpected reason: %s\n", e.what());
    }
    CHECK(refused);
  }
}

// An appended optional argument and its flag come after every other
// parameter and flag, so positional calls written before it keep their
// meaning; only an optional argument may be appended.
TEST(appended_arguments_follow_every_other_parameter_and_flag) {
  static const RoutineDesc d =
      TV_ROUTINE("two", two, "a: inout f8(n); b: appended inout f8(n) = 0; n: in i4 = len(a)");
  auto r = build_routine("math", d);
  CHECK(r->signature == "a,b = two(a,[n,overwrite_a,b,overwrite_b])");
  CHECK(r->format == "O|OiOi:_taviro.math.two");
  CHECK(r->args[1].ordinal == 2 && r->args[2].ordinal == 1);
  RoutineDesc bad = TV_ROUTINE("two", two, "");
  bad.args = "a: appended inout f8(n); b: inout f8(n); n: in i4 = len(a)";
  bool refused = false;
  try {
    build_routine("math", bad);
  } catch (const DescriptionError& e) {
    refused = std::string(e.what()).find("only an optional argument can be appended") != std::string::npos;
  }
  CHECK(refused);
}

// A check's terms name the argument each is about: the one the check is
// written on when the term reads it, else the first one the term reads.
TEST(check_terms_name_the_argument_they_read) {
  static const RoutineDesc d = TV_ROUTINE(
      "bounded", bounded,
      "a: in f8(n); n: in i4 = len(a); flag: in i4 check(len(a)>=3 && (flag!=2 || n>=4) && n<=9 || flag==7)");
  auto r = build_routine("math", d);
  CHECK(r->args[2].check_terms.size() == 1);  // `||` at the top: one term
  RoutineDesc split = d;
  split.args = "a: in f8(n); n: in i4 = len(a); flag: in i4 check(len(a)>=3 && ((flag!=2 || n>=4)) && n<=9)";
  r = build_routine("math", split);
  const auto& t = r->args[2].check_terms;
  CHECK(t.size() == 3);
  CHECK(t[0].text == "len(a)>=3" && t[0].names == 0);
  CHECK(t[1].text == "flag!=2 || n>=4" && t[1].names == 2);
  CHECK(t[2].text == "n<=9" && t[2].names == 1);
}

// Omitted input arrays of constant extents and fill, only read, are made
// once; anything else that may vary, be written or be returned per call.
TEST(constant_input_defaults_are_prepared_once) {
  static const RoutineDesc d = TV_ROUTINE(
      "weights", weights,
      "w: in f8(4) = [0.3, 0.2, 0.15, 0.15]; o: inout f8(4) = 1.0; v: in f8(n) = 2.0; n: in i4 = 3");
  auto r = build_routine("math", d);
  CHECK(r->args[0].constant_default);
  CHECK(!r->args[1].constant_default);  // returned
  CHECK(!r->args[2].constant_default);  // extent from an argument
  static const RoutineDesc w = TV_ROUTINE("shares", shares, "w: in f8(2) = 0.5; v: in f8(n) = 1.0; n: in i4 = 2");
  r = build_routine("math", w);
  CHECK(!r->args[0].constant_default);  // the routine may write it (a pointer to non-const)
}

int main() { return check::run_all(); }

namespace {

// Values of a call in progress, for evaluating expressions by hand: two
// scalars (n = 4, x = 2.5) and two arrays (a of shape 3 x 7, v of length 5).
class FixedContext final : public frame::EvalContext {
 public:
  frame::Value scalar(int arg) const override {
    return arg == 0 ? frame::Value::of_int(4) : frame::Value::of_real(2.5);
  }
  std::int64_t extent(int arg, int dim) const override { return arg == 2 ? (dim == 0 ? 3 : 7) : 5; }
  int rank(int arg) const override { return arg == 2 ? 2 : 1; }
};

int resolve(const std::string& name) {
  static const char* names[] = {"n", "x", "a", "v"};
  for (int k = 0; k < 4; ++k)
    if (name == names[k]) return k;
  return -1;
}

}  // namespace

TEST(expressions_evaluate_in_every_form) {
  // Single-step forms (literal, argument, len, shape) and full programs,
  // against the values worked out by hand.
  const FixedContext ctx;
  const struct {
    const char* text;
    bool is_int;
    double value;
  } cases[] = {
      {"7", true, 7},           {"n", true, 4},           {"x", false, 2.5},          {"len(v)", true, 5},
      {"shape(a,0)", true, 3},  {"shape(a,1)", true, 7},  {"shape(v,3)", true, 1},    {"size(a)", true, 21},
      {"n*2+1", true, 9},       {"(len(v)-1)/(2)", true, 2}, {"x*2", false, 5.0},     {"-n", true, -4},
      {"max(n,len(v),2)", true, 5}, {"shape(a,0)==n", true, 0}, {"len(v)>=n", true, 1}, {"7/2", true, 3},
  };
  for (const auto& c : cases) {
    const frame::Expr e(c.text, resolve);
    const frame::Value v = e.eval(ctx);
    CHECK_EQ(v.is_int, c.is_int);
    CHECK_NEAR(v.real(), c.value, 0.0);
  }
}

namespace {
// A module of variables of its own for the expressions below.
int g_count = 0;
double g_scale = 0.0;
char g_label[8] = {};
Allocatable<int, 1> g_table;
const int g_fixed = 12;
TV_VARIABLES(exprvars, 10, frame::scalar("count", g_count), frame::scalar("scale", g_scale),
             frame::character("label", g_label), frame::allocatable("table", g_table),
             frame::constant("fixed", g_fixed));
}  // namespace

TEST(expressions_read_scalar_module_variables_when_evaluated) {
  const FixedContext ctx;
  const frame::Expr bound("n>=1 && n<=exprvars.count", resolve);
  const frame::Expr real("x*exprvars.scale", resolve);
  const frame::Expr both("max(exprvars.count,1)+exprvars.fixed", resolve);
  const struct {
    int count;
    double scale;
    std::int64_t bound, both;
    double real;
  } cases[] = {{0, 0.0, 0, 13, 0.0}, {3, 2.0, 0, 15, 5.0}, {4, -1.5, 1, 16, -3.75}, {9, 0.5, 1, 21, 1.25}};
  for (const auto& c : cases) {
    g_count = c.count;
    g_scale = c.scale;
    const frame::Value b = bound.eval(ctx), s = both.eval(ctx), r = real.eval(ctx);
    CHECK(b.is_int && s.is_int && !r.is_int);
    CHECK_EQ(b.i, c.bound);
    CHECK_EQ(s.i, c.both);
    CHECK_NEAR(r.d, c.real, 0.0);
  }
  g_count = 0;
  g_scale = 0.0;
}

TEST(only_numeric_scalar_module_variables_are_taken) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"n<=exprvars.label", "'exprvars.label' is not an integer or real scalar"},   // character
      {"n<=exprvars.table", "'exprvars.table' is not an integer or real scalar"},   // allocatable
      {"n<=exprvars.nothing", "'exprvars.nothing' is not an integer or real scalar"},
      {"n<=nomodule.count", "'nomodule.count' is not an integer or real scalar"},
      {"n<=exprvars.", "'exprvars.' is not an integer or real scalar"},
  };
  for (const auto& c : cases) {
    bool refused = false;
    try {
      frame::Expr e(c.text, resolve);
    } catch (const frame::ExprError& e) {
      refused = std::string(e.what()).find(c.why) != std::string::npos;
      if (!refused) std::printf("unexpected reason: %s\n", e.what());
    }
    CHECK(refused);
  }
}
