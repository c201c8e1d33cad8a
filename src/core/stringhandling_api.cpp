// Python descriptions of the string routines of `stringhandling`.
#include "core/frame/descriptor.hpp"
#include "core/stringhandling.hpp"

namespace taviro::stringhandling {

// Length of the "(I0)" form of integ: its digits, plus one for the sign of a
// negative value; 1 for 0.
#define TV_I0_LEN "max(1, int(ceil(log10(abs(integ) + 0.1))) + (integ < 0))"

// Each entry pairs the Python name with the C++ routine and declares its parameters in the
// routine's own order, with a function's result listed first under the function's name. Output
// lengths come from other arguments, as in str*(n), and defaults such as shape(codes,0) fill nc
// from the array's first extent; tally defaults csflag to 1, the case-sensitive search. int2str
// hides n and sizes ca by TV_I0_LEN: for integ = -42, ceil(log10(42.1)) = 2 digits plus 1 for the
// sign gives 3; for 0, log10(0.1) = -1 and the max gives 1.
TV_ROUTINES(stringhandling, 10,
  TV_ROUTINE("split", split, "a: out str*(n); b: out str*(n); s: in str*; sdelim: in str*1; n: in i4"),
  TV_ROUTINE("extract", extract, "extract: out str*(n); s: in str*; startkey: in str*; stopkey: in str*; n: in i4"),
  TV_ROUTINE("match", match, "match: out b1; a: in str*; b: in str*"),
  TV_ROUTINE("lowercase", lowercase, "lowercase: out str*(n); s: in str*; n: in i4"),
  TV_ROUTINE("uppercase", uppercase, "uppercase: out str*(n); s: in str*; n: in i4"),
  TV_ROUTINE("translate", translate,
             "s0: in str*; sout: out str*(n); codes: in i4(nc,2); n: in i4; nc: in i4 = shape(codes,0)"),
  TV_ROUTINE("replacetext", replacetext, "s: in str*; text: in str*; rep: in str*; sout: out str*(nout); nout: in i4"),
  TV_ROUTINE("reduceblanks", reduceblanks, "s: in str*; sout: out str*(nout); nout: in i4"),
  TV_ROUTINE("tally", tally, "tally: out i4; s: in str*; text: in str*; csflag: in i4 = 1"),
  TV_ROUTINE("occurs", occurs, "occurs: out b1; a: in str*; b: in str*"),
  TV_ROUTINE("countitems", countitems, "countitems: out i4; s0: in str*"),
  TV_ROUTINE("ctrim", ctrim, "ctrim: out str*(n); s: in str*; n: in i4"),
  TV_ROUTINE("clen_trim", clen_trim, "clen_trim: out i4; s: in str*"),
  TV_ROUTINE("clen", clen, "clen: out i4; s: in str*"),
  TV_ROUTINE("spack", spack, "s: in str*; ex: in str*; sout: out str*(ns); ns: in i4; nx: in i4"),
  TV_ROUTINE("copya2s", copya2s, "ca: in s1(n); s: out str*(n); n: in i4"),
  TV_ROUTINE("copys2a", copys2a, "s: in str*; ca: out s1(n); n: in i4"),
  TV_ROUTINE("str2ascii", str2ascii, "ia: out i4(n); ca: in str*; n: in i4"),
  TV_ROUTINE("inistringwithcharacter", inistringwithcharacter,
             "inistringwithcharacter: out str*(n); ch: in str*1; n: in i4"),
  TV_ROUTINE("int2str", int2str,
             "integ: in i4; ca: out str*(" TV_I0_LEN "); istat: out i4; n: hide i4 = " TV_I0_LEN),
  TV_ROUTINE("str2int", str2int, "ca: in str*; integ: out i4; istat: out i4"),
  TV_ROUTINE("int2aformat", int2aformat,
             "j2s: out str*(sout); jrray: in i4(n,m); aw: in str*8; jmax: in i4; sout: in i4; "
             "n: in i4 = shape(jrray,0); m: in i4"));

#undef TV_I0_LEN

}  // namespace taviro::stringhandling
