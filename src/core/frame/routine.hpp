// The interpreted form of a routine description: arguments with their
// classes, the Python parameter list, processing order, signature line and
// docstring.  Built once per routine at import; Python-free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame/descriptor.hpp"
#include "core/frame/expr.hpp"

namespace taviro::frame {

// Limits of one call's fixed-size state (checked when a routine is built).
inline constexpr int kMaxRoutineArgs = 96;     // arguments of one routine
inline constexpr int kMaxParserPointers = 100;  // pointers the argument parser fills

enum class Intent { In, Out, InOut, InPlace, Hide };
enum class Type { I4, F8, C16, B1, S1, Str, Callback };

struct Dim {
  bool assumed = false;  // ':' — extent comes from the array itself
  Expr expr;
};

struct Arg {
  std::string name;
  Intent intent = Intent::In;
  bool written = false;         // out array the routine writes in full: created uncleared
  Type type = Type::F8;
  int rank = 0;                // 0 for scalars and character strings
  std::vector<Dim> dims;
  // Character strings: fixed length, computed length, or assumed (-1).
  bool str_assumed = false;
  long str_fixed = 0;
  Expr str_len;
  // Default and explicit relation.
  bool has_default = false;
  Expr dflt;                   // single value or expression
  std::vector<Expr> dflt_list;  // list fill of an array
  std::string dflt_text;
  Expr check;
  std::string check_text;
  // The check's `&&` terms, each with the argument a refusal names: the
  // argument the check belongs to when the term reads it, else the first
  // argument the term reads (a check on a flag that bounds the length of
  // another argument names that argument).
  struct CheckTerm {
    Expr expr;
    std::string text;
    int names = -1;
  };
  std::vector<CheckTerm> check_terms;
  // Callbacks: the callback's own argument description, interpreted as a
  // routine whose parameters are what the callable receives and whose
  // outputs are what it hands back.
  std::string callback_text;
  std::shared_ptr<struct Routine> callback;
  int cache = 0;               // its first place in a call's objects kept between evaluations

  // Derived.
  bool is_result = false;
  bool is_param = false;
  bool optional = false;
  // Placed, with its overwrite flag, after every other parameter and flag
  // (`appended` before the intent): an optional argument added to a routine
  // whose positional calls must keep their meaning.
  bool appended = false;
  int ordinal = 0;             // 1-based among required or among optional parameters
  // Positions in Routine::pyparams: the parameter (past the end for an
  // argument that is not one), a callback's extra-argument tuple, the
  // overwrite flag.
  int pos = 0, extra_pos = -1, flag_pos = -1;
  bool returned = false;
  bool overwrite_flag = false;  // inout array: has overwrite_<name>
  std::vector<bool> free_dim;  // per dim: extent taken from the array when converting
  // Arrays the frame creates (outputs, omitted optional arrays): the extent
  // arguments that their declared extents use.  A negative one makes a
  // negative extent even when the expression as a whole is not negative
  // (nx + ny with nx = -1), so the array is refused.
  std::vector<int> extent_refs;
  bool has_assumed = false;    // some dim is ':' (the C++ parameter is a View)
  bool const_data = false;     // the C++ parameter is a pointer to const (or a value)
  // An omitted optional input array whose extents and fill are constants,
  // that the routine only reads (a pointer to const) and that no callback
  // can be handed (the routine has none): the frame passes storage prepared
  // once, read-only, instead of building the array on every call.
  bool constant_default = false;
  // How the call handles it (derived from the above, for the per-call loops).
  enum class Kind : unsigned char { Scalar, Array, View, Str, Callback } kind = Kind::Scalar;

  bool is_array() const { return rank > 0; }
  bool is_str() const { return type == Type::Str; }
  bool is_callback() const { return type == Type::Callback; }
};

// A declared extent as a call evaluates it: a literal, the value of an
// integer argument, or an expression.
struct ExtentSource {
  enum class How : unsigned char { Literal, IntArg, Expression } how = How::Expression;
  int arg = 0;
  std::int64_t value = 0;
  const Expr* expr = nullptr;  // in Routine::args, which does not change after the build
};

// What a call's loop reads of one argument, compact, in processing order
// (the full Arg only on the rarer paths: defaults, checks, conversions).
struct Step {
  const Arg* arg;
  int idx;
  Arg::Kind kind;
  Type type;
  Intent intent;
  unsigned char rank;
  unsigned char free_mask;   // dims whose extent is taken from the array
  bool check;                // has a check
  bool dflt;                 // has a default
  bool direct;               // in or in-place: an array that fits is used as it is
  int pos;                   // Arg::pos
  int extents;               // its declared extents: Routine::extent_sources[extents + k]
};

struct Routine {
  std::string module;
  std::string name;
  std::string qualname;        // _taviro.<module>.<name>
  const RoutineDesc* desc = nullptr;
  std::vector<Arg> args;
  bool has_result = false;

  std::vector<int> params;     // Python parameter order: required, optional, appended
  int n_required = 0;
  std::vector<int> callbacks;   // callback args (each with <name>_extra_args), in order
  std::vector<int> overwrites;  // args with an overwrite_<name> flag, in order
  // Everything a call may pass, in positional (and parser keyword) order:
  // the parameters, the callbacks' extra-argument tuples and the overwrite
  // flags, then the appended parameters and their flags.
  struct PyParam {
    enum class Kind : unsigned char { Value, Extra, Flag } kind;
    int arg;
  };
  std::vector<PyParam> pyparams;
  int leading_values = 0;      // parameters before the first tuple or flag in pyparams
  // Objects a call keeps from one evaluation of its callbacks to the next
  // (one per callback parameter, all callbacks).
  int callback_cache = 0;
  std::vector<int> order;      // processing order (dependencies first)
  std::vector<int> outputs;    // returned args, in return order
  std::vector<int> arrays;     // array args, in order
  std::vector<int> owned;      // array and character args: the call holds an object for each
  struct ExtentCheck {
    int arg, dim, rank;
    bool free;                 // extent taken from the array: its expression is evaluated after conversion
    ExtentSource extent;       // the declared extent
  };
  std::vector<Step> steps;     // the arguments in processing order
  std::vector<ExtentSource> extent_sources;  // declared extents of the array arguments, dim by dim
  std::vector<ExtentCheck> extent_checks;  // every declared (not ':') array dimension, array by array
  struct ArrayChecks {
    int arg, first, count;     // extent_checks[first, first + count) belong to array `arg`
    bool any_free;             // some of them are extents taken from the array
  };
  std::vector<ArrayChecks> array_checks;
  std::vector<int> inplace_scalars;  // in-place scalars, written back after the call

  std::string format;          // argument-parser format
  std::vector<std::string> keywords;  // parser keyword names
  std::vector<char*> kwlist;   // keywords as the argument parser takes them
  std::string signature;       // "ainv = matrixinverse(a,[n])"
  std::string doc;             // full docstring
  std::string capsule_name;    // name of the _cpointer capsule
  std::string tokens;          // C++ parameter kinds
  std::string callback_def;    // callbacks: "def dfunc(...): return ..."

  int find(const std::string& n) const;
};

struct DescriptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the routine from its description; throws DescriptionError naming
// the routine when the description is malformed or does not fit the C++
// parameter kinds.
std::unique_ptr<Routine> build_routine(const std::string& module, const RoutineDesc& desc);

// "1st", "2nd", "3rd", "4th", ..., "11st", "12nd", "13rd", ...: the suffix
// follows the last digit alone.
std::string ordinal(int n);

}  // namespace taviro::frame
