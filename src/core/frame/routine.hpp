// The interpreted form of a routine description: arguments with their
// classes, the Python parameter list, processing order, signature line and
// docstring.  Built once per routine at import; Python-free.
#pragma once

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

  // Derived.
  bool is_result = false;
  bool is_param = false;
  bool optional = false;
  // Placed, with its overwrite flag, after every other parameter and flag
  // (`appended` before the intent): an optional argument added to a routine
  // whose positional calls must keep their meaning.
  bool appended = false;
  int ordinal = 0;             // 1-based among required or among optional parameters
  bool returned = false;
  bool overwrite_flag = false;  // inout array: has overwrite_<name>
  std::vector<bool> free_dim;  // per dim: extent taken from the array when converting
  // Arrays the frame creates (outputs, omitted optional arrays): the extent
  // arguments that their declared extents use.  A negative one makes a
  // negative extent even when the expression as a whole is not negative
  // (nx + ny with nx = -1), so the array is refused.
  std::vector<int> extent_refs;
  bool has_assumed = false;    // some dim is ':' (the C++ parameter is a View)
  // How the call handles it (derived from the above, for the per-call loops).
  enum class Kind : unsigned char { Scalar, Array, View, Str, Callback } kind = Kind::Scalar;

  bool is_array() const { return rank > 0; }
  bool is_str() const { return type == Type::Str; }
  bool is_callback() const { return type == Type::Callback; }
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
  std::vector<int> order;      // processing order (dependencies first)
  std::vector<int> outputs;    // returned args, in return order
  std::vector<int> arrays;     // array args, in order
  std::vector<int> owned;      // array and character args: the call holds an object for each
  struct ExtentCheck {
    int arg, dim, rank;
    bool free;                 // extent taken from the array: its expression is evaluated after conversion
    const Expr* expr;          // the declared extent (in args, which does not change after the build)
  };
  std::vector<ExtentCheck> extent_checks;  // every declared (not ':') array dimension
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
