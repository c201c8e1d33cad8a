#include "core/stringhandling.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/array.hpp"
#include "core/fortio.hpp"

namespace taviro::stringhandling {

namespace {

using sv = std::string_view;

// Character i (0-based) of s; blank past its end.
char at(sv s, index_t i) { return i < static_cast<index_t>(s.size()) ? s[static_cast<std::size_t>(i)] : ' '; }

index_t len(sv s) { return static_cast<index_t>(s.size()); }

index_t trimmed_length(sv s) {
  index_t n = len(s);
  while (n > 0 && s[static_cast<std::size_t>(n - 1)] == ' ') --n;
  return n;
}

sv trimmed(sv s) { return s.substr(0, static_cast<std::size_t>(trimmed_length(s))); }

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Fortran INDEX: 1-based position of the first (last, when `back`)
// occurrence of sub in s; 0 when none; an empty sub is found at 1 (at
// len(s) + 1 searching backwards).
index_t find_pos(sv s, sv sub, bool back = false) {
  const std::size_t p = back ? s.rfind(sub) : s.find(sub);
  return p == sv::npos ? 0 : static_cast<index_t>(p) + 1;
}

// Position (0-based) of the last non-blank character, -1 when all blank.
index_t last_nonblank(sv s) { return trimmed_length(s) - 1; }

// The length of s up to its last non-blank character, without that character
// when it is a NUL.
index_t c_trimmed_length(sv s) {
  const index_t k = last_nonblank(s);
  if (k >= 0 && s[static_cast<std::size_t>(k)] == '\0') return k;
  return k + 1;
}

void fill(CharBuf out, char c) {
  for (index_t k = 0; k < out.len; ++k) out[k] = c;
}

template <typename F>
void fold(CharBuf result, sv s, int n, F f) {
  // The result is n characters long; read past the end of s as blanks.
  for (index_t i = 0; i < result.len; ++i) result[i] = i < n ? f(at(s, i)) : ' ';
}

}  // namespace

void split(CharBuf a, CharBuf b, sv s, sv sdelim, int /*n*/) {
  const char d = at(sdelim, 0);
  const std::size_t p = s.find(d);
  if (p == sv::npos) {
    a.assign(s);
    fill(b, ' ');
    return;
  }
  a.assign(s.substr(0, p));
  b.assign(s.substr(p + 1));
}

void extract(CharBuf result, sv s, sv startkey, sv stopkey, int /*n*/) {
  const index_t ls = len(s);
  const index_t i = find_pos(s, startkey, true);
  index_t d = i + trimmed_length(startkey);
  if (i == 0 && d == 0) d = 1;
  // A start key longer than s (never found) may place d past the end.
  if (d > ls + 1) d = ls + 1;
  const sv tail = s.substr(static_cast<std::size_t>(d - 1));
  const index_t j = find_pos(tail, stopkey);
  index_t l = j - trimmed_length(stopkey);
  if (l < 0) l = 0;
  if (l > len(tail)) l = len(tail);
  sv text = tail.substr(0, static_cast<std::size_t>(l));
  // Left-adjusted: leading blanks go to the end (padding does that).
  const std::size_t lead = text.find_first_not_of(' ');
  text = lead == sv::npos ? sv() : text.substr(lead);
  result.assign(text);
}

bool match(sv a, sv b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (to_lower(a[k]) != to_lower(b[k])) return false;
  return true;
}

void lowercase(CharBuf result, sv s, int n) { fold(result, s, n, to_lower); }
void uppercase(CharBuf result, sv s, int n) { fold(result, s, n, to_upper); }

void translate(sv s0, CharBuf sout, const int* codes, int n, int nc) {
  const index_t rows = nc > 0 ? nc : 0;
  auto C = cmat(codes, rows, 2);
  for (index_t i = 0; i < sout.len; ++i) {
    if (i >= n) {
      sout[i] = ' ';
      continue;
    }
    const char c = at(s0, i);
    char t = c;
    for (index_t r = 1; r <= rows; ++r) {
      if (static_cast<char>(C(r, 1) & 0xFF) == c) {
        t = static_cast<char>(C(r, 2) & 0xFF);
        break;
      }
    }
    sout[i] = t;
  }
}

void replacetext(sv s, sv text, sv rep, CharBuf sout, int /*nout*/) {
  const std::size_t n = static_cast<std::size_t>(sout.len);
  std::string cur(s.substr(0, std::min(s.size(), n)));
  cur.resize(n, ' ');
  const sv t = trimmed(text);
  const sv r = trimmed(rep);
  if (!t.empty()) {
    // Every round rescans from the start, so text created by a replacement
    // is replaced again.  A round that changes nothing would repeat forever,
    // and the round count is bounded as a last guard.
    const std::int64_t max_rounds = (static_cast<std::int64_t>(n) + 2) * (static_cast<std::int64_t>(n) + 2);
    std::string next;
    for (std::int64_t round = 0; round < max_rounds; ++round) {
      const std::size_t p = cur.find(t);
      if (p == std::string::npos) break;
      next.assign(cur, 0, p);
      next.append(r);
      next.append(cur, p + t.size(), std::string::npos);
      next.resize(n, ' ');
      if (next == cur) break;
      cur.swap(next);
    }
  }
  sout.assign(cur);
}

void reduceblanks(sv s, CharBuf sout, int /*nout*/) {
  const sv t = trimmed(s);
  index_t k = 0;
  for (std::size_t i = 0; i < t.size() && k < sout.len; ++i) {
    if (t[i] == ' ' && i > 0 && t[i - 1] == ' ') continue;
    sout[k++] = t[i];
  }
  for (; k < sout.len; ++k) sout[k] = ' ';
}

int tally(sv s, sv text, const int* csflag) {
  const sv t = trimmed(text);
  const index_t b = len(t);
  const index_t ls = len(s);
  if (ls < b) return 0;
  const bool folded = csflag && *csflag != 1;
  // Folded search: s left-adjusted (shifted left past its leading blanks,
  // blank-filled at the end) and both sides in lower case.
  const index_t shift = folded ? [&] {
    index_t k = 0;
    while (k < ls && s[static_cast<std::size_t>(k)] == ' ') ++k;
    return k;
  }() : 0;
  auto sc = [&](index_t i) {
    const char c = at(s, i + shift);
    return folded ? to_lower(c) : c;
  };
  int count = 0;
  for (index_t i = 0; i + b <= ls; ++i) {
    bool eq = true;
    for (index_t k = 0; k < b && eq; ++k) {
      const char tc = folded ? to_lower(t[static_cast<std::size_t>(k)]) : t[static_cast<std::size_t>(k)];
      eq = sc(i + k) == tc;
    }
    if (eq) ++count;
  }
  return count;
}

bool occurs(sv a, sv b) {
  const int fold_case = 0;
  return tally(a, b, &fold_case) != 0;
}

int countitems(sv s0) {
  // A NUL that is the last non-blank character ends the line.
  index_t l = len(s0);
  const index_t k = last_nonblank(s0);
  if (k >= 0 && s0[static_cast<std::size_t>(k)] == '\0') l = k;
  const sv s = s0.substr(0, static_cast<std::size_t>(l));
  auto ch = [&](index_t i) {  // 0-based, tabs read as blanks
    const char c = s[static_cast<std::size_t>(i)];
    return c == '\t' ? ' ' : c;
  };
  index_t d = len(s);
  while (d > 0 && ch(d - 1) == ' ') --d;
  if (d <= 1) return static_cast<int>(d);
  int count = 1;
  for (index_t p = 0; p + 1 < d; ++p) {
    const char c = ch(p), next = ch(p + 1);
    if (next == ',' || (c != ' ' && c != ',' && next == ' ')) ++count;
  }
  return count;
}

void ctrim(CharBuf result, sv s, int /*n*/) { result.assign(s.substr(0, static_cast<std::size_t>(c_trimmed_length(s)))); }

int clen_trim(sv s) { return static_cast<int>(c_trimmed_length(s)); }

int clen(sv s) {
  const index_t k = last_nonblank(s);
  if (k >= 0 && s[static_cast<std::size_t>(k)] == '\0') return static_cast<int>(k);
  return static_cast<int>(len(s));
}

void spack(sv s, sv ex, CharBuf sout, int /*ns*/, int nx) {
  index_t k = 0;
  if (nx >= 1) {
    for (std::size_t i = 0; i < s.size() && k < sout.len; ++i) {
      bool in_set = false;
      for (index_t e = 0; e < nx && !in_set; ++e) in_set = at(ex, e) == s[i];
      if (in_set) sout[k++] = s[i];
    }
  }
  for (; k < sout.len; ++k) sout[k] = ' ';
}

void copys2a(sv s, char* ca, int n) {
  auto A = vec(ca, n > 0 ? n : 0);
  for (index_t i = 1; i <= A.extent(1); ++i) A(i) = at(s, i - 1);
}

void copya2s(const char* ca, CharBuf s, int n) {
  auto A = cvec(ca, n > 0 ? n : 0);
  for (index_t i = 0; i < s.len; ++i) s[i] = i < A.extent(1) ? A(i + 1) : ' ';
}

void str2ascii(int* ia, sv ca, int n) {
  auto IA = vec(ia, n > 0 ? n : 0);
  for (index_t i = 1; i <= IA.extent(1); ++i) IA(i) = static_cast<unsigned char>(at(ca, i - 1));
}

void inistringwithcharacter(CharBuf result, sv ch, int /*n*/) { fill(result, at(ch, 0)); }

void int2str(int integ, CharBuf ca, int& istat, int /*n*/) {
  istat = 0;
  istat = fortio::write_i0(integ, ca);
}

void str2int(sv ca, int& integ, int& istat) {
  istat = 0;
  istat = fortio::read_list_int(ca, integ);
}

void int2aformat(CharBuf j2s, const int* jrray, sv aw, int jmax, int /*sout*/, int n, int m) {
  fill(j2s, ' ');
  if (n < 1 || m < 1) return;
  // A format that cannot write an integer, or a field that does not fit into
  // the jmax characters of the record, ends the process as any failing
  // formatted write does.
  fortio::IntFormat format;
  if (format.parse(aw) != fortio::kStatOk) fortio::stop_on_io_error(fortio::kStatFormat, trimmed(aw));
  auto J = cmat(jrray, n, m);
  const std::size_t cap = static_cast<std::size_t>(j2s.len);
  std::string acc;
  std::string field;
  for (index_t i = 1; i <= m; ++i) {
    for (index_t j = 1; j <= n; ++j) {
      const int st = format.write(J(j, i), jmax, field);
      if (st != fortio::kStatOk) fortio::stop_on_io_error(st, trimmed(aw));
      // Appended right after the last non-blank character, left-adjusted.
      acc.resize(static_cast<std::size_t>(trimmed_length(acc)));
      const std::size_t lead = field.find_first_not_of(' ');
      if (lead != std::string::npos) acc.append(field, lead, std::string::npos);
      if (acc.size() > cap) acc.resize(cap);
    }
  }
  j2s.assign(acc);
}

}  // namespace taviro::stringhandling
