/*
 * Turns a RoutineDesc's argument description text into a Routine that calls can run from. build
 * runs a fixed sequence: parse names and argument specs, classify intents and assign Python
 * positions, mark free dimensions, order arguments by dependency, match the C++ parameter tokens,
 * then precompute steps and the signature, parser format and docstring. Callback arguments get
 * their own nested Builder inside check_tokens, and plan reads the callback Routine that this
 * creates, so the order of those two steps matters. Every failure throws DescriptionError prefixed
 * with the routine's qualname.
 */
#include "core/frame/routine.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace taviro::frame {

// The suffix comes from the last decimal digit only, so 23 gives "23rd"; n must be non-negative
// because n % 10 indexes the table.
std::string ordinal(int n) {
  static const char* suffix[] = {"th", "st", "nd", "rd", "th", "th", "th", "th", "th", "th"};
  return std::to_string(n) + suffix[n % 10];
}

// Linear search by exact name, returning -1 when absent; parse_args uses it to reject duplicates,
// and expression compilation uses it to resolve names to argument indices.
int Routine::find(const std::string& n) const {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i].name == n) return static_cast<int>(i);
  return -1;
}

namespace {

std::string trim(const std::string& s) {
  // The casts to unsigned char keep std::isspace defined for bytes above 127.
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Splits at `sep` outside parentheses and brackets.
std::vector<std::string> split_top(const std::string& s, char sep) {
  std::vector<std::string> out;
  // Both bracket kinds share one depth counter. The final piece is always pushed, so an empty
  // input yields one empty string; callers test for emptiness first for that reason.
  int depth = 0;
  std::string cur;
  for (char c : s) {
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == sep && depth == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Finds the closing parenthesis matching the one at `open`.
std::size_t matching(const std::string& s, std::size_t open) {
  // Depth starts at 0 and the character at `open` raises it to 1, so `open` must point at an
  // opener. Unbalanced text, or an `open` at or past the end, gives npos.
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(' || s[i] == '[') ++depth;
    if (s[i] == ')' || s[i] == ']') {
      if (--depth == 0) return i;
    }
  }
  return std::string::npos;
}

// Finds keyword `kw` followed by '(' at nesting depth 0.
std::size_t find_top_keyword(const std::string& s, const std::string& kw) {
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    // The keyword must not follow a letter or digit, so "nocheck(" does not match, but spaces may
    // sit between it and '('; in "in f8 check (x>0)" the match is at "check".
    if (depth == 0 && s.compare(i, kw.size(), kw) == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1])))) {
      std::size_t j = i + kw.size();
      while (j < s.size() && s[j] == ' ') ++j;
      if (j < s.size() && s[j] == '(') return i;
    }
  }
  return std::string::npos;
}

char elem_code(Type t, bool array) {
  switch (t) {
    case Type::I4: return 'i';
    case Type::F8: return 'd';
    case Type::C16: return 'z';
    // Logical arrays and logical scalars use different token letters.
    case Type::B1: return array ? 'y' : 'b';
    case Type::S1: return 'c';
    case Type::Str: return 's';
    // A callback has no element code; the '?' it falls to never appears in an accepted token.
    case Type::Callback: break;  // not a value
  }
  return '?';
}

// The C++ parameter kinds an argument may have (see descriptor.hpp).
std::vector<std::string> accepted_tokens(const Arg& a) {
  // Hidden arguments count as inputs because the frame computes and passes them by value.
  // Examples: an in f8 scalar accepts "d" or "pd", an out i4 scalar "I" or "Pi", and an inout f8
  // scalar "D", "Pd" or "pd". A rank-2 f8 input with a ':' dimension needs "vd2", an
  // explicit-shape input accepts "pd" or "Pd", and an output array only "Pd".
  const bool in = a.intent == Intent::In || a.intent == Intent::Hide;
  if (a.is_result) return {std::string("R") + elem_code(a.type, false)};
  if (a.is_str()) return {in ? "s" : "S"};
  char c = elem_code(a.type, a.is_array());
  if (!a.is_array()) {
    if (in) return {std::string(1, c), std::string("p") + c};
    // An in/out scalar that the routine only reads may be a const pointer
    // (an optional library argument).
    if (a.intent == Intent::InOut) return {std::string(1, static_cast<char>(std::toupper(c))), std::string("P") + c, std::string("p") + c};
    return {std::string(1, static_cast<char>(std::toupper(c))), std::string("P") + c};
  }
  // A single assumed dimension makes the whole argument a view, whose token carries the rank.
  bool assumed = std::any_of(a.dims.begin(), a.dims.end(), [](const Dim& d) { return d.assumed; });
  if (assumed) return {std::string(1, in ? 'v' : 'V') + c + std::to_string(a.rank)};
  // An input array may also be writable storage that the routine hands on
  // (the work array a root finder shares with its callback).
  if (in) return {std::string("p") + c, std::string("P") + c};
  return {std::string("P") + c};
}

// Type letters shown in docstrings; characters and strings both show as "S".
const char* numpy_code(Type t) {
  switch (t) {
    case Type::I4: return "i";
    case Type::F8: return "d";
    case Type::C16: return "D";
    case Type::B1: return "b";
    case Type::S1: return "S";
    case Type::Str: return "S";
    case Type::Callback: break;  // not a value
  }
  return "?";
}

std::string bounds(const Arg& a) {
  std::string s;
  for (std::size_t k = 0; k < a.dims.size(); ++k) {
    if (k) s += ",";
    // Assumed dimensions have no expression, so they are shown by a synthetic name; x(:,n) gives
    // "x_d0,n".
    s += a.dims[k].assumed ? a.name + "_d" + std::to_string(k) : a.dims[k].expr.text();
  }
  return s;
}

std::string str_len_text(const Arg& a) {
  // Assumed length is shown as -1, an expression length by its text, otherwise the fixed count.
  if (a.str_assumed) return "-1";
  if (!a.str_len.empty()) return a.str_len.text();
  return std::to_string(a.str_fixed);
}

std::string param_descriptor(const Arg& a) {
  if (a.is_callback()) return "call-back function";
  // In-place scalars are described as rank-0 arrays because the caller must pass something
  // writable; every type not listed falls to the float wording.
  if (a.intent == Intent::InPlace && !a.is_array()) {
    switch (a.type) {
      case Type::I4: return "in/output rank-0 array(int,'i')";
      case Type::B1: return "in/output rank-0 array(int,'b')";
      case Type::C16: return "in/output rank-0 array(complex,'D')";
      default: return "in/output rank-0 array(float,'d')";
    }
  }
  if (a.is_str()) return "input string(len=" + str_len_text(a) + ")";
  if (a.is_array()) {
    return std::string(a.intent == Intent::InPlace ? "in/output" : "input") + " rank-" + std::to_string(a.rank) +
           " array('" + numpy_code(a.type) + "') with bounds (" + bounds(a) + ")";
  }
  switch (a.type) {
    case Type::F8: return "input float";
    case Type::C16: return "input complex";
    // Every scalar that is neither float nor complex, logicals included, is described as int.
    default: return "input int";
  }
}

std::string return_descriptor(const Arg& a) {
  if (a.is_str()) return "string(len=" + str_len_text(a) + ")";
  if (a.is_array())
    return "rank-" + std::to_string(a.rank) + " array('" + numpy_code(a.type) + "') with bounds (" + bounds(a) + ")";
  switch (a.type) {
    case Type::F8: return "float";
    case Type::C16: return "complex";
    default: return "int";
  }
}

// Adds a docstring section whose title is underlined with dashes of the same length, such as
// "Returns" over seven dashes; an empty section is left out entirely.
void section(std::string& doc, const char* title, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  doc += "\n\n";
  doc += title;
  doc += "\n" + std::string(std::char_traits<char>::length(title), '-');
  for (const auto& l : lines) doc += "\n" + l;
}

class Builder {
 public:
  // A null args string is read as empty, giving a routine with no arguments.
  Builder(const std::string& module, const RoutineDesc& desc) : text_(desc.args ? desc.args : "") {
    r_ = std::make_unique<Routine>();
    r_->module = module;
    r_->name = desc.name;
    r_->qualname = "_taviro." + module + "." + desc.name;
    r_->desc = &desc;
    // The token string describes the C++ function's parameters; check_tokens matches it against
    // the parsed arguments.
    r_->tokens = desc.tokens();
  }
  // A callback argument: `text` describes the callback's arguments, `tokens`
  // the C++ parameter kinds of its function type.
  Builder(const Routine& owner, const std::string& name, const std::string& text, const std::string& tokens)
      : text_(text), is_callback_(true) {
    r_ = std::make_unique<Routine>();
    r_->module = owner.module;
    r_->name = name;
    r_->qualname = owner.qualname;
    r_->tokens = tokens;
  }

  std::unique_ptr<Routine> build() {
    // A leading "R" token marks a function result, which classify then requires to be the first
    // argument.
    r_->has_result = r_->tokens.rfind("R", 0) == 0;
    parse_args();
    classify();
    free_dims();
    order();
    check_tokens(r_->tokens);
    plan();
    if (is_callback_) callback_texts();
    else texts();
    return std::move(r_);
  }

 private:
  std::unique_ptr<Routine> r_;
  std::string text_;
  bool is_callback_ = false;

  [[noreturn]] void fail(const std::string& why) {
    throw DescriptionError(r_->qualname + ": " + why);
  }

  int resolve(const std::string& n) const { return r_->find(n); }

  // Names resolve through find, so every argument's name must be registered before any expression
  // is compiled; fail never returns, so the catch needs no value.
  Expr compile(const std::string& text) {
    try {
      return Expr(trim(text), [this](const std::string& n) { return resolve(n); });
    } catch (const ExprError& e) {
      fail(e.what());
    }
  }

  void parse_args() {
    const std::string& text = text_;
    std::vector<std::string> parts;
    // Arguments are separated by top-level ';', so semicolons inside parentheses or brackets stay
    // within one argument.
    if (!trim(text).empty()) parts = split_top(text, ';');
    // Names first, so that expressions may refer to later arguments.
    for (const auto& p : parts) {
      auto colon = p.find(':');
      // Every argument must read "name: spec"; only the first colon separates them.
      if (colon == std::string::npos) fail("argument without ':' in '" + p + "'");
      Arg a;
      a.name = trim(p.substr(0, colon));
      if (r_->find(a.name) >= 0) fail("argument '" + a.name + "' listed twice");
      r_->args.push_back(a);
    }
    // Second pass: each spec is parsed now that every name is known, so a dimension such as x(n)
    // may name an argument listed after x.
    for (std::size_t i = 0; i < parts.size(); ++i) parse_arg(r_->args[i], trim(parts[i].substr(parts[i].find(':') + 1)));
  }

  void parse_arg(Arg& a, std::string rest) {
    if (rest.rfind("callback", 0) == 0) {
      std::size_t open = rest.find('(');
      // With no '(' at all, close stays npos and the description is rejected.
      std::size_t close = open == std::string::npos ? open : matching(rest, open);
      // Nothing may follow the closing parenthesis, so "callback(x: in f8) extra" is refused.
      if (close == std::string::npos || !trim(rest.substr(close + 1)).empty())
        fail(a.name + ": a callback is written callback(<its arguments>)");
      if (is_callback_) fail(a.name + ": callbacks of callbacks are not supported");
      a.type = Type::Callback;
      a.intent = Intent::In;
      // The callback's own argument text is parsed later by a nested Builder in check_tokens.
      a.callback_text = rest.substr(open + 1, close - open - 1);
      return;
    }
    // check(...)
    std::size_t ck = find_top_keyword(rest, "check");
    if (ck != std::string::npos) {
      std::size_t open = rest.find('(', ck);
      std::size_t close = matching(rest, open);
      if (close == std::string::npos) fail(a.name + ": unbalanced check(...)");
      a.check_text = trim(rest.substr(open + 1, close - open - 1));
      // The check clause is cut out first, so the '=' search and the intent and type parse see
      // only "intent type = default".
      rest = rest.substr(0, ck) + rest.substr(close + 1);
    }
    // = default
    std::size_t eq = std::string::npos;
    {
      int depth = 0;
      for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        // The first '=' outside brackets separates the default, so a default such as "shape(x,0)"
        // keeps its parentheses intact.
        if (c == '=' && depth == 0) {
          eq = i;
          break;
        }
      }
    }
    if (eq != std::string::npos) {
      a.has_default = true;
      a.dflt_text = trim(rest.substr(eq + 1));
      rest = trim(rest.substr(0, eq));
    }
    // intent
    std::istringstream in(rest);
    std::string intent;
    in >> intent;
    // "appended" is an optional word before the intent.
    if (intent == "appended") {
      if (is_callback_) fail(a.name + ": a callback's arguments cannot be appended");
      a.appended = true;
      in >> intent;
    }
    if (intent == "in") a.intent = Intent::In;
    else if (intent == "out") a.intent = Intent::Out;
    else if (intent == "written") a.intent = Intent::Out, a.written = true;
    else if (intent == "inout") a.intent = Intent::InOut;
    else if (intent == "inplace") a.intent = Intent::InPlace;
    else if (intent == "hide") a.intent = Intent::Hide;
    else fail(a.name + ": unknown intent '" + intent + "'");
    std::string type;
    std::getline(in, type);
    type = trim(type);
    // dims
    std::string dims;
    std::size_t par = std::string::npos;
    // A string type "str*(n)(3)" has a length group and a dimension group. Its length group at
    // index 4 is skipped, so close is 6, par is 7, dims become "3" and the type stays "str*(n)". A
    // form like "str*10(3)" takes the first '(' instead.
    if (type.rfind("str", 0) != 0) {
      par = type.find('(');
    } else if (type.size() > 4 && type[4] == '(') {
      std::size_t close = matching(type, 4);
      if (close != std::string::npos) par = type.find('(', close);
    } else {
      par = type.find('(');
    }
    if (par != std::string::npos) {
      std::size_t close = matching(type, par);
      if (close == std::string::npos) fail(a.name + ": unbalanced dimensions");
      dims = type.substr(par + 1, close - par - 1);
      type = trim(type.substr(0, par));
    }
    if (type == "i4") a.type = Type::I4;
    else if (type == "f8") a.type = Type::F8;
    else if (type == "c16") a.type = Type::C16;
    else if (type == "b1") a.type = Type::B1;
    else if (type == "s1") a.type = Type::S1;
    else if (type.rfind("str*", 0) == 0) {
      a.type = Type::Str;
      std::string len = trim(type.substr(4));
      // "str*" alone means an assumed length, taken from the value passed.
      if (len.empty()) {
        a.str_assumed = true;
      } else if (len.front() == '(') {
        a.str_len = compile(len);
      } else {
        try {
          a.str_fixed = std::stol(len);
        } catch (...) {
          fail(a.name + ": bad character length '" + len + "'");
        }
      }
    } else {
      fail(a.name + ": unknown type '" + type + "'");
    }
    if (!dims.empty()) {
      if (a.type == Type::Str) fail(a.name + ": arrays of strings are given as s1 arrays");
      for (const auto& d : split_top(dims, ',')) {
        Dim dim;
        // ':' and '*' both mark an assumed dimension, taken from the passed array.
        if (trim(d) == ":" || trim(d) == "*") dim.assumed = true;
        else dim.expr = compile(d);
        a.dims.push_back(std::move(dim));
      }
      a.rank = static_cast<int>(a.dims.size());
      // Rank is capped at 7, which lets plan keep the free dimensions of one argument in a
      // one-byte mask.
      if (a.rank > 7) fail(a.name + ": rank above 7");
    }
    // s1 describes character arrays only; a single string is written str*.
    if (a.type == Type::S1 && a.rank == 0) fail(a.name + ": s1 is for arrays of characters");
    if (a.has_default) {
      if (!a.dflt_text.empty() && a.dflt_text.front() == '[') {
        // Arrays fill in column-major order; a complex scalar takes [re, im].
        if (!a.is_array() && a.type != Type::C16) fail(a.name + ": a list default needs an array or a complex value");
        // The outer brackets are dropped and the top-level items compiled one by one, so "[1,2,3]"
        // gives three expressions.
        std::string inner = a.dflt_text.substr(1, a.dflt_text.size() - 2);
        for (const auto& e : split_top(inner, ',')) a.dflt_list.push_back(compile(e));
        // A complex scalar's list default must have exactly two items, the real and imaginary
        // parts.
        if (!a.is_array() && a.dflt_list.size() != 2) fail(a.name + ": a complex default is [re, im]");
      } else {
        a.dflt = compile(a.dflt_text);
      }
    }
    // The whole check is compiled here as well; check_terms splits it separately for error
    // reporting.
    if (!a.check_text.empty()) a.check = compile(a.check_text);
  }

  // The `&&` terms of a check (one term when `||` joins its top level) and
  // the argument each names when it fails.
  void check_terms(Arg& a, int self) {
    a.check_terms.clear();
    if (a.check_text.empty()) return;
    std::vector<std::string> terms;
    std::string cur;
    int depth = 0;
    bool top_or = false;
    const std::string& t = a.check_text;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '(' || c == '[') ++depth;
      if (c == ')' || c == ']') --depth;
      if (depth == 0 && i + 1 < t.size() && t.compare(i, 2, "||") == 0) top_or = true;
      if (depth == 0 && i + 1 < t.size() && t.compare(i, 2, "&&") == 0) {
        terms.push_back(trim(cur));
        cur.clear();
        // Skips the second '&' of the operator.
        ++i;
        continue;
      }
      cur += c;
    }
    terms.push_back(trim(cur));
    if (top_or) terms.assign(1, trim(t));
    for (std::string text : terms) {
      // Strips outer parentheses only when they enclose the whole term: "(a>0)" becomes "a>0",
      // while in "(a)+(b)" the first '(' closes at position 2 and nothing is stripped.
      while (text.size() > 2 && text.front() == '(' && matching(text, 0) == text.size() - 1)
        text = trim(text.substr(1, text.size() - 2));
      Arg::CheckTerm term;
      term.text = text;
      term.expr = compile(text);
      std::vector<int> reads = term.expr.scalar_refs();
      reads.insert(reads.end(), term.expr.array_refs().begin(), term.expr.array_refs().end());
      // A term is blamed on its own argument unless it reads other arguments but not this one.
      // Then it is blamed on whichever of them is named first in the text: for argument n, a term
      // "m>0" names m.
      term.names = self;
      if (!reads.empty() && std::find(reads.begin(), reads.end(), self) == reads.end()) {
        // The argument the term mentions first.
        std::size_t first = std::string::npos;
        for (int r : reads) {
          const std::size_t at = name_position(text, r_->args[static_cast<std::size_t>(r)].name);
          if (at < first) {
            first = at;
            term.names = r;
          }
        }
      }
      a.check_terms.push_back(std::move(term));
    }
  }

  // Where `name` first stands as a whole word in `text`.
  static std::size_t name_position(const std::string& text, const std::string& name) {
    // '.' counts as part of a word, so "x" is not found inside "a.x", and "n" in "len(n)" is found
    // at 4.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      const bool before = at == 0 || !word(text[at - 1]);
      const bool after = at + name.size() >= text.size() || !word(text[at + name.size()]);
      if (before && after) return at;
    }
    return std::string::npos;
  }

  void classify() {
    auto& args = r_->args;
    if (r_->has_result) {
      // A function's result must be a scalar output listed first, matching the leading "R" token.
      if (args.empty() || args[0].intent != Intent::Out || args[0].is_array())
        fail("a function's first argument must be its scalar result, intent out");
      args[0].is_result = true;
    }
    for (auto& a : args) {
      switch (a.intent) {
        case Intent::In:
        case Intent::InOut:
          a.is_param = true;
          // Inputs and in/outs become optional exactly when they have a default.
          a.optional = a.has_default;
          break;
        case Intent::InPlace:
          a.is_param = true;
          a.optional = false;
          if (a.has_default) fail(a.name + ": an in-place argument cannot be optional");
          break;
        case Intent::Out:
          a.is_param = false;
          if (a.has_default) fail(a.name + ": an output has no default");
          if (a.written && !a.is_array()) fail(a.name + ": only an array can be declared 'written'");
          break;
        case Intent::Hide:
          a.is_param = false;
          if (!a.has_default) fail(a.name + ": a hidden argument needs '= expr'");
          if (a.is_array()) fail(a.name + ": hidden arrays are not supported");
          break;
      }
      // Appended parameters follow every other Python entry, so only optional ones may be
      // appended.
      if (a.appended && !a.optional) fail(a.name + ": only an optional argument can be appended");
      a.returned = a.intent == Intent::Out || a.intent == Intent::InOut;
      // Only in/out arrays get an overwrite_<name> flag.
      a.overwrite_flag = a.intent == Intent::InOut && a.is_array();
      // Extent arguments: checked against the array they default from.
      if (a.is_param && a.has_default && !a.is_array() && a.check.empty() && a.dflt_list.empty() &&
          !a.dflt.array_refs().empty() && a.type == Type::I4) {
        a.check_text = a.dflt_text + (a.dflt.uses_len() ? ">=" : "==") + a.name;
        a.check = compile(a.check_text);
      }
    }
    // Runs after the automatic checks are added, so those are split into terms too.
    for (std::size_t i = 0; i < args.size(); ++i) check_terms(args[i], static_cast<int>(i));
    // Python order: required parameters, optional ones, the callbacks'
    // extra-argument tuples, the overwrite flags; then the appended
    // parameters and their flags.
    using K = Routine::PyParam::Kind;
    // Records a Python value parameter; ordinal counts from 1 separately within the required group
    // and within the optional group.
    auto value = [&](std::size_t i, int ordinal) {
      r_->params.push_back(static_cast<int>(i));
      r_->pyparams.push_back({K::Value, static_cast<int>(i)});
      args[i].ordinal = ordinal;
    };
    int req = 0, opt = 0;
    for (std::size_t i = 0; i < args.size(); ++i)
      if (args[i].is_param && !args[i].optional) value(i, ++req);
    r_->n_required = req;
    for (std::size_t i = 0; i < args.size(); ++i)
      if (args[i].is_param && args[i].optional && !args[i].appended) value(i, ++opt);
    for (std::size_t i = 0; i < args.size(); ++i)
      if (args[i].is_callback()) {
        r_->callbacks.push_back(static_cast<int>(i));
        r_->pyparams.push_back({K::Extra, static_cast<int>(i)});
      }
    // Example: x, f (callback), y (inout array), n (optional) and z (appended) give the order x,
    // f, y, n, f_extra_args, overwrite_y, z.
    for (bool appended : {false, true}) {
      if (appended)
        for (std::size_t i = 0; i < args.size(); ++i)
          if (args[i].is_param && args[i].appended) value(i, ++opt);
      for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].overwrite_flag && args[i].appended == appended) {
          r_->overwrites.push_back(static_cast<int>(i));
          r_->pyparams.push_back({K::Flag, static_cast<int>(i)});
        }
    }
    // pos starts at one past the last entry, marking arguments that have no Python value position.
    for (Arg& a : args) a.pos = static_cast<int>(r_->pyparams.size());
    for (std::size_t k = 0; k < r_->pyparams.size(); ++k) {
      const Routine::PyParam& p = r_->pyparams[k];
      Arg& a = args[static_cast<std::size_t>(p.arg)];
      (p.kind == K::Value ? a.pos : p.kind == K::Extra ? a.extra_pos : a.flag_pos) = static_cast<int>(k);
    }
    // Counts the value entries before the first extra tuple or flag; in the example above that is
    // 4.
    while (r_->leading_values < static_cast<int>(r_->pyparams.size()) &&
           r_->pyparams[static_cast<std::size_t>(r_->leading_values)].kind == K::Value)
      ++r_->leading_values;
    for (std::size_t i = 0; i < args.size(); ++i)
      if (args[i].returned || args[i].is_result) r_->outputs.push_back(static_cast<int>(i));
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].is_array()) r_->arrays.push_back(static_cast<int>(i));
      // Arrays and strings are collected in owned apart from other kinds.
      if (args[i].is_array() || args[i].is_str()) r_->owned.push_back(static_cast<int>(i));
      if (args[i].intent == Intent::InPlace && !args[i].is_array())
        r_->inplace_scalars.push_back(static_cast<int>(i));
      args[i].has_assumed = std::any_of(args[i].dims.begin(), args[i].dims.end(), [](const Dim& d) { return d.assumed; });
      args[i].kind = args[i].is_callback() ? Arg::Kind::Callback
                     : args[i].is_array()  ? (args[i].has_assumed ? Arg::Kind::View : Arg::Kind::Array)
                     : args[i].is_str()    ? Arg::Kind::Str
                                           : Arg::Kind::Scalar;
    }
  }

  // Does scalar `s` take its value, directly or through other defaults,
  // from array `arr`?
  bool defaults_from(int s, int arr, int depth = 0) const {
    // The depth cap stops recursion on defaults that refer to each other; order() rejects such
    // cycles afterwards. Example: with m = n and n = len(x), m defaults from x through n.
    if (depth > 16) return false;
    const Arg& a = r_->args[static_cast<std::size_t>(s)];
    if (!a.has_default || a.is_array()) return false;
    const auto& arrays = a.dflt.array_refs();
    if (std::find(arrays.begin(), arrays.end(), arr) != arrays.end()) return true;
    for (int t : a.dflt.scalar_refs())
      if (t != s && defaults_from(t, arr, depth + 1)) return true;
    return false;
  }

  // The same conditions that trigger the automatic extent check in classify.
  bool is_extent_arg(int s) const {
    const Arg& a = r_->args[static_cast<std::size_t>(s)];
    return a.is_param && a.has_default && !a.is_array() && a.type == Type::I4 && a.dflt_list.empty() &&
           !a.dflt.array_refs().empty();
  }

  void free_dims() {
    for (std::size_t i = 0; i < r_->args.size(); ++i) {
      Arg& a = r_->args[i];
      // For arrays the frame creates or fills by default, collects the extent parameters their
      // dimensions name.
      if (a.is_array() && (a.intent == Intent::Out || a.intent == Intent::Hide || a.has_default))
        for (const Dim& d : a.dims)
          for (int s : d.expr.scalar_refs())
            if (is_extent_arg(s) && std::find(a.extent_refs.begin(), a.extent_refs.end(), s) == a.extent_refs.end())
              a.extent_refs.push_back(s);
      a.free_dim.assign(a.dims.size(), false);
      for (std::size_t k = 0; k < a.dims.size(); ++k) {
        if (a.dims[k].assumed) {
          a.free_dim[k] = true;
          continue;
        }
        for (int s : a.dims[k].expr.scalar_refs())
          if (defaults_from(s, static_cast<int>(i))) a.free_dim[k] = true;
        for (int arr : a.dims[k].expr.array_refs())
          if (arr == static_cast<int>(i)) a.free_dim[k] = true;
        ExtentSource declared;
        declared.expr = &a.dims[k].expr;
        // One check per dimension, pushed in argument then dimension order, so each array's checks
        // are contiguous; plan relies on that to group them.
        r_->extent_checks.push_back(
            {static_cast<int>(i), static_cast<int>(k), a.rank, static_cast<bool>(a.free_dim[k]), declared});
      }
    }
  }

  void order() {
    const std::size_t n = r_->args.size();
    std::vector<std::vector<int>> deps(n);
    auto add = [&](std::size_t i, const Expr& e) {
      for (int s : e.scalar_refs())
        if (s != static_cast<int>(i)) deps[i].push_back(s);
      for (int a : e.array_refs())
        if (a != static_cast<int>(i)) deps[i].push_back(a);
    };
    for (std::size_t i = 0; i < n; ++i) {
      const Arg& a = r_->args[i];
      if (a.has_default) {
        add(i, a.dflt);
        for (const auto& e : a.dflt_list) add(i, e);
      }
      if (!a.check.empty()) add(i, a.check);
      if (!a.str_len.empty()) add(i, a.str_len);
      for (std::size_t k = 0; k < a.dims.size(); ++k)
        if (!a.free_dim[k]) add(i, a.dims[k].expr);
    }
    std::vector<bool> done(n, false);
    for (std::size_t step = 0; step < n; ++step) {
      bool found = false;
      // Each round takes the lowest-index argument whose dependencies are done, so independent
      // arguments keep declaration order.
      for (std::size_t i = 0; i < n && !found; ++i) {
        if (done[i]) continue;
        bool ready = std::all_of(deps[i].begin(), deps[i].end(), [&](int d) { return done[static_cast<std::size_t>(d)]; });
        if (ready) {
          done[i] = true;
          r_->order.push_back(static_cast<int>(i));
          found = true;
        }
      }
      // No argument became ready while some remain, so the dependencies form a cycle.
      if (!found) fail("circular dependency among argument extents and defaults");
    }
  }

  ExtentSource extent_source(const Expr& e) const {
    ExtentSource x;
    x.expr = &e;
    const int a = e.single_arg();
    // A literal or a single integer scalar argument gets a fast path; any other expression keeps
    // `how` at its default and is evaluated through expr.
    if (e.literal(&x.value)) {
      x.how = ExtentSource::How::Literal;
    } else if (a >= 0 && r_->args[static_cast<std::size_t>(a)].type == Type::I4 &&
               !r_->args[static_cast<std::size_t>(a)].is_array()) {
      x.how = ExtentSource::How::IntArg;
      x.arg = a;
    }
    return x;
  }

  // The compact form of the arguments that calls loop over, and the
  // defaults that are prepared once.
  void plan() {
    Routine& r = *r_;
    // Each callback gets a contiguous range of cache slots sized by its parameters: callbacks with
    // 2 and 3 parameters start at 0 and 2, leaving callback_cache at 5.
    for (int i : r.callbacks) {
      Arg& a = r.args[static_cast<std::size_t>(i)];
      a.cache = r.callback_cache;
      r.callback_cache += static_cast<int>(a.callback->params.size());
    }
    for (std::size_t k = 0; k < r.extent_checks.size(); ++k) {
      Routine::ExtentCheck& c = r.extent_checks[k];
      c.extent = extent_source(*c.extent.expr);
      // Consecutive checks of one array are merged into one entry holding the first check's index,
      // the count and whether any dimension is free.
      if (r.array_checks.empty() || r.array_checks.back().arg != c.arg)
        r.array_checks.push_back({c.arg, static_cast<int>(k), 0, false});
      ++r.array_checks.back().count;
      r.array_checks.back().any_free |= c.free;
    }
    for (Arg& a : r.args) {
      if (!a.is_array() || a.kind != Arg::Kind::Array || a.intent != Intent::In || !a.is_param || !a.has_default ||
          !a.const_data || !r.callbacks.empty())
        continue;
      // Only plain explicit-shape input arrays with const data, in routines without callbacks,
      // qualify; every default expression must be constant and every dimension a non-negative
      // literal.
      bool constant = a.dflt_list.empty() ? a.dflt.constant() : true;
      for (const Expr& e : a.dflt_list) constant = constant && e.constant();
      for (const Dim& d : a.dims) {
        std::int64_t v = -1;
        constant = constant && d.expr.literal(&v) && v >= 0;
      }
      a.constant_default = constant;
    }
    // Steps follow the dependency order from order(), so each step's inputs are computed before
    // it.
    for (int idx : r.order) {
      const Arg& a = r.args[static_cast<std::size_t>(idx)];
      Step st{};
      st.arg = &a;
      st.idx = idx;
      st.kind = a.kind;
      st.type = a.type;
      st.intent = a.intent;
      st.rank = static_cast<unsigned char>(a.rank);
      for (int k = 0; k < a.rank; ++k)
        if (a.free_dim[static_cast<std::size_t>(k)]) st.free_mask |= static_cast<unsigned char>(1u << k);
      st.check = !a.check.empty();
      st.dflt = a.has_default;
      // Inputs and in-place arguments take the object passed by the caller.
      st.direct = a.intent == Intent::In || a.intent == Intent::InPlace;
      st.pos = a.pos;
      st.extents = static_cast<int>(r.extent_sources.size());
      // Assumed dimensions get an empty source, since their extents come from the passed array.
      for (const Dim& d : a.dims) r.extent_sources.push_back(d.assumed ? ExtentSource{} : extent_source(d.expr));
      r.steps.push_back(st);
    }
  }

  void check_tokens(const std::string& tokens) {
    std::vector<std::string> got;
    // Tokens split at top-level commas, so a callback token "f(d,D)" stays whole.
    if (!tokens.empty()) got = split_top(tokens, ',');
    if (got.size() != r_->args.size())
      fail("describes " + std::to_string(r_->args.size()) + " arguments but the C++ function has " +
           std::to_string(got.size()) + " (" + tokens + ")");
    for (std::size_t i = 0; i < got.size(); ++i) {
      Arg& a = r_->args[i];
      if (a.is_callback()) {
        if (got[i].rfind("f(", 0) != 0)
          fail("argument '" + a.name + "' is described as a callback but the C++ parameter is " + got[i]);
        // Drops the "f(" and the final ")", leaving the callback's own parameter tokens.
        std::string inner = got[i].substr(2, got[i].size() - 3);
        // The nested build fills a.callback, which plan reads for its parameter count.
        a.callback = Builder(*r_, a.name, a.callback_text, inner).build();
        continue;
      }
      // Lowercase p and v tokens mark read-only C++ parameters.
      a.const_data = got[i][0] == 'p' || got[i][0] == 'v';
      auto ok = accepted_tokens(a);
      if (std::find(ok.begin(), ok.end(), got[i]) == ok.end()) {
        std::string want;
        // The error lists every accepted spelling, joined by "or".
        for (const auto& t : ok) want += (want.empty() ? "" : " or ") + t;
        fail("argument '" + r_->args[i].name + "' is described as " + want + " but the C++ parameter is " + got[i]);
      }
    }
  }

  // The Python name of a positional entry.
  std::string py_name(const Routine::PyParam& p) const {
    const std::string& n = r_->args[static_cast<std::size_t>(p.arg)].name;
    switch (p.kind) {
      case Routine::PyParam::Kind::Extra: return n + "_extra_args";
      case Routine::PyParam::Kind::Flag: return "overwrite_" + n;
      default: return n;
    }
  }

  void texts() {
    Routine& r = *r_;
    using K = Routine::PyParam::Kind;
    std::string outs;
    // Example signature: outputs y and r, required x, optional n give "y,r = name(x,[n])"; with no
    // outputs only the call remains.
    for (int i : r.outputs) outs += (outs.empty() ? "" : ",") + r.args[static_cast<std::size_t>(i)].name;
    std::string req, opt;
    for (std::size_t k = 0; k < r.pyparams.size(); ++k) {
      std::string& s = k < static_cast<std::size_t>(r.n_required) ? req : opt;
      s += (s.empty() ? "" : ",") + py_name(r.pyparams[k]);
    }
    std::string call = r.name + "(" + req;
    if (!opt.empty()) call += (req.empty() ? "[" : ",[") + opt + "]";
    call += ")";
    r.signature = outs.empty() ? call : outs + " = " + call;

    // Parser format and keywords.
    r.format.clear();
    r.keywords.clear();
    for (std::size_t k = 0; k < r.pyparams.size(); ++k) {
      // '|' starts the optional entries, which follow all required ones.
      if (k == static_cast<std::size_t>(r.n_required)) r.format += '|';
      const K kind = r.pyparams[k].kind;
      // "O!" takes a type object as well as a target, which is why each callback is counted twice
      // against kMaxParserPointers below.
      r.format += kind == K::Value ? "O" : kind == K::Extra ? "O!" : "i";
      r.keywords.push_back(py_name(r.pyparams[k]));
    }
    r.format += ":" + r.qualname;
    if (r.args.size() > static_cast<std::size_t>(kMaxRoutineArgs) ||
        r.pyparams.size() + r.callbacks.size() > static_cast<std::size_t>(kMaxParserPointers))
      fail("too many arguments for the frame's call state");
    // kwlist points into the strings of keywords, which is complete here, so keywords must not
    // change afterwards or these pointers would dangle.
    for (auto& k : r.keywords) r.kwlist.push_back(k.data());
    r.kwlist.push_back(nullptr);

    // Docstring.
    std::vector<std::string> params, others, returns;
    for (std::size_t k = 0; k < r.pyparams.size(); ++k) {
      const Routine::PyParam& p = r.pyparams[k];
      const Arg& a = r.args[static_cast<std::size_t>(p.arg)];
      if (k < static_cast<std::size_t>(r.n_required)) {
        params.push_back(a.name + " : " + param_descriptor(a));
      } else if (p.kind == K::Value) {
        others.push_back(a.name + " : " + param_descriptor(a) + ", optional");
        // Optional values show their default text; extra tuples default to () and overwrite flags
        // to 0.
        others.push_back("    Default: " + a.dflt_text);
      } else if (p.kind == K::Extra) {
        others.push_back(py_name(p) + " : input tuple, optional");
        others.push_back("    Default: ()");
      } else {
        others.push_back(py_name(p) + " : input int, optional");
        others.push_back("    Default: 0");
      }
    }
    for (int i : r.outputs) {
      const Arg& a = r.args[static_cast<std::size_t>(i)];
      returns.push_back(a.name + " : " + return_descriptor(a));
    }
    r.doc = r.signature + "\n\nWrapper for ``" + r.name + "``.";
    section(r.doc, "Parameters", params);
    section(r.doc, "Other Parameters", others);
    section(r.doc, "Returns", returns);
    // Each callback is shown as its def line with its required, optional and returned arguments.
    if (!r.callbacks.empty()) {
      std::vector<std::string> notes{"Call-back functions::", ""};
      for (int i : r.callbacks) {
        const Routine& cb = *r.args[static_cast<std::size_t>(i)].callback;
        notes.push_back("  " + cb.callback_def);
        std::vector<std::string> req, opt, ret;
        for (int k : cb.params) {
          const Arg& a = cb.args[static_cast<std::size_t>(k)];
          (a.optional ? opt : req).push_back("    " + a.name + " : " + param_descriptor(a));
        }
        for (int k : cb.outputs) {
          const Arg& a = cb.args[static_cast<std::size_t>(k)];
          ret.push_back("    " + a.name + " : " + return_descriptor(a));
        }
        for (auto [title, lines] : {std::pair{"  Required arguments:", &req}, std::pair{"  Optional arguments:", &opt},
                                    std::pair{"  Return objects:", &ret}}) {
          if (lines->empty()) continue;
          notes.push_back(title);
          notes.insert(notes.end(), lines->begin(), lines->end());
        }
      }
      section(r.doc, "Notes", notes);
    }
    // The capsule name ends with ":" and the token string, so it names both the routine and its
    // C++ parameter kinds.
    r.capsule_name = "_taviro." + r.module + "." + r.name + ":" + r.tokens;
  }

  void callback_texts() {
    Routine& r = *r_;
    // Callbacks report results through output arguments only, never through a leading result
    // token.
    if (r.has_result) fail("a callback returns its results through its arguments");
    std::string req, opt, outs;
    for (int i : r.params) {
      const Arg& a = r.args[static_cast<std::size_t>(i)];
      std::string& s = a.optional ? opt : req;
      s += (s.empty() ? "" : ",") + a.name;
    }
    for (int i : r.outputs) outs += (outs.empty() ? "" : ",") + r.args[static_cast<std::size_t>(i)].name;
    std::string call = req;
    if (!opt.empty()) call += (req.empty() ? "[" : ",[") + opt + "]";
    // Example: "def f(x,[y]): return a,b"; with no outputs the trailing space of "return " is
    // trimmed below.
    r.callback_def = "def " + r.name + "(" + call + "): return " + outs;
    while (!r.callback_def.empty() && r.callback_def.back() == ' ') r.callback_def.pop_back();
    r.capsule_name = r.tokens;  // what a capsule's name must end with
  }
};

}  // namespace

// Each call uses a fresh Builder, because build moves the Routine out of it.
std::unique_ptr<Routine> build_routine(const std::string& module, const RoutineDesc& desc) {
  return Builder(module, desc).build();
}

}  // namespace taviro::frame
