"""The messages the library records, read from its C++ sources.

Every report reaches the error record through `xerr`, mostly by way of
`report` (and the card readers' `record`), which build the message as
`make_message` does: the first text without its trailing blanks, followed by
the second text.  This module finds the calls of these in src/ and works out
the message of each.

A message part is an expression; its terms (joined by `+`) are read as

- string literals (adjacent ones joined), and names of constants set to a
  literal in the same file (or, when the name is unique, in another file);
- `fortio::i0(n)`: a whole number written without blanks, at most 11
  characters (20 for a 64-bit cast);
- a buffer filled by `std::snprintf(buf, size, "<format>", ...)` just before
  the call: the format with `%d` as a number and `%s` as the argument;
- a parameter of the function around the call (a message helper such as
  `refuse_count(const char* routine)`): the helper's calls supply it, and
  a helper's call whose argument is again a parameter passes it on;
- anything else: unknown.

    python3 tests/messagescan.py       # every message in its longest form, with its length
    python3 tests/messagescan.py -v    # ... and the calls each passes through

A `Message` holds the place where the message is written (the recording
call, or the outermost helper call that supplies a part of it) and its two
parts as lists of pieces: ("text", s), ("num", width) or ("unknown",
expression); a recording call in a helper gives one `Message` for every
call of the helper.
"""
from __future__ import annotations

import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

SRC = Path(__file__).resolve().parents[1] / "src"
MESSAGE_LENGTH = 80

# Not scanned: the SLATEC routines keep their own error table and print it
# (their `report` is another function); the Python binding layer raises
# Python exceptions and never records.
SKIP_DIRS = {"pchip": "own printed error table", "frame": "raises Python exceptions"}

# Recording functions, the ones that hand a message to `xerr`: name ->
# (the file that defines it, or None for the library-wide one, and the
# argument positions of the first and second part).  Functions that pass a
# message parameter on to these (report_card_error, read_error, ...) are
# helpers and found by their parameters.
SINKS = {
    "report": (None, 1, 2),
    "xerr": (None, 1, None),
    "record": ("io/iohandling.cpp", 2, 3),
}
QUALIFIERS = {"", "taviro::", "errorhandling::", "taviro::errorhandling::", "iohandling::"}

STRING = r'"(?:[^"\\\n]|\\.)*"'
CALL = re.compile(r"(?<![\w.>:])((?:\w+::)*)(\w+)\s*\(")
DEFINITION_BEFORE = re.compile(r"\b(?:void|bool|int|double|auto|char|sv|string_view)\s*[*&]?\s*$")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof"}


TOKEN = re.compile(r'R"\(.*?\)"|//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)


def strip_comments(text: str) -> str:
    """The text with comments blanked out (line breaks kept), literals intact."""
    def blank(m):
        t = m.group(0)
        return re.sub(r"[^\n]", " ", t) if t[0] == "/" else t
    return TOKEN.sub(blank, text)


def skip_literal(text: str, i: int) -> int:
    q, j = text[i], i + 1
    while text[j] != q:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def arguments(text: str, open_paren: int) -> tuple[list[str], int]:
    """The top-level arguments of the call whose "(" stands at open_paren, and the end."""
    depth, args, start, j = 0, [], open_paren + 1, open_paren
    while True:
        c = text[j]
        if c in "\"'":
            j = skip_literal(text, j)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                last = text[start:j]
                if last.strip() or args:
                    args.append(last)
                return [a.strip() for a in args], j + 1
        elif c == "," and depth == 1:
            args.append(text[start:j])
            start = j + 1
        j += 1


def split_top(expr: str, sep: str, angles: bool = False) -> list[str]:
    """expr split at the `sep` characters outside brackets (and <> with `angles`)."""
    opening, closing = ("([{<", ")]}>") if angles else ("([{", ")]}")
    parts, depth, start, j = [], 0, 0, 0
    while j < len(expr):
        c = expr[j]
        if c in "\"'":
            j = skip_literal(expr, j)
            continue
        if c in opening:
            depth += 1
        elif c in closing:
            depth -= 1
        elif c == sep and depth == 0:
            parts.append(expr[start:j])
            start = j + 1
        j += 1
    parts.append(expr[start:])
    return [p.strip() for p in parts]


def unescape(body: str) -> str:
    return bytes(body, "utf-8").decode("unicode_escape")


def literal_text(expr: str) -> str | None:
    """The text of one or more adjacent string literals, else None."""
    expr = expr.strip()
    if not expr or not re.fullmatch(rf"(?:{STRING}\s*)+", expr):
        return None
    return "".join(unescape(m[1:-1]) for m in re.findall(STRING, expr))


def matching_brace(text: str, open_brace: int) -> int:
    depth, j = 0, open_brace
    while j < len(text):
        c = text[j]
        if c in "\"'":
            j = skip_literal(text, j)
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return j
        j += 1
    return len(text)


@dataclass
class Source:
    path: Path
    rel: str
    text: str  # comments blanked
    constants: dict = field(default_factory=dict)
    calls: dict = field(default_factory=dict)  # name -> [(qualifier, match)]

    def line(self, pos: int) -> int:
        return self.text.count("\n", 0, pos) + 1


CONSTANT = re.compile(rf"\b(?:constexpr|const)\b[^;=()]*?\b(\w+)\s*(?:\[\s*\])?\s*=\s*((?:{STRING}\s*)+);")


def load_sources() -> list[Source]:
    sources = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or set(path.relative_to(SRC).parts) & set(SKIP_DIRS):
            continue
        src = Source(path, path.relative_to(SRC).as_posix(), strip_comments(path.read_text()))
        for m in CONSTANT.finditer(src.text):
            src.constants[m.group(1)] = literal_text(m.group(2))
        for m in CALL.finditer(src.text):
            src.calls.setdefault(m.group(2), []).append((m.group(1), m))
        sources.append(src)
    return sources


# ----------------------------------------------------------------- pieces

def number_width(expr: str) -> int:
    return 20 if re.search(r"int64|\.size\(\)", expr) else 11


class Resolver:
    """Turns message expressions into pieces, with the helpers' calls."""

    def __init__(self, sources: list[Source], widths: dict | None = None):
        self.sources = sources
        self.widths = widths or {}
        self.global_constants = {}
        for s in sources:
            for k, v in s.constants.items():
                self.global_constants.setdefault(k, set()).add(v)

    def constant(self, src: Source, name: str):
        if name in src.constants:
            return src.constants[name]
        values = self.global_constants.get(name, set())
        return next(iter(values)) if len(values) == 1 else None

    # A term: a list of pieces; ("param", name) for a parameter of the
    # function around position pos.
    def term(self, src: Source, pos: int, expr: str) -> list:
        expr = expr.strip()
        if expr in ("", "{}"):
            return []
        text = literal_text(expr)
        if text is not None:
            return [("text", text)]
        m = re.fullmatch(r"(?:std::string|std::string_view|sv)\((.*)\)", expr, re.S)
        if m and len(split_top(m.group(1), ",")) == 1:
            return self.expression(src, pos, m.group(1))
        m = re.fullmatch(r"fortio::i0\((.*)\)", expr, re.S)
        if m:
            arg = " ".join(m.group(1).split())
            return [("num", self.widths.get((src.rel, arg), number_width(arg)))]
        if re.fullmatch(r"\w+", expr):
            value = self.constant(src, expr)
            if value is not None:
                return [("text", value)]
            formatted = self.formatted(src, pos, expr)
            if formatted is not None:
                return formatted
            return [("param", expr)]
        return [("unknown", " ".join(expr.split()))]

    def expression(self, src: Source, pos: int, expr: str) -> list:
        pieces = []
        for t in split_top(expr, "+"):
            pieces += self.term(src, pos, t)
        return pieces

    def formatted(self, src: Source, pos: int, name: str):
        """A buffer written by snprintf shortly before pos."""
        before = src.text[max(0, pos - 600):pos]
        calls = list(re.finditer(rf"std::snprintf\(\s*{name}\s*,", before))
        if not calls:
            return None
        start = max(0, pos - 600) + calls[-1].start() + len("std::snprintf")
        args, _ = arguments(src.text, start)
        fmt = literal_text(args[2])
        if fmt is None:
            return [("unknown", name)]
        pieces, values, k = [], args[3:], 0
        for m in re.finditer(r"%(\d*)([ds])|%%|[^%]+", fmt):
            if m.group(0) == "%%":
                pieces.append(("text", "%"))
            elif m.group(2) == "d":
                pieces.append(("num", max(int(m.group(1) or 0), 11)))
                k += 1
            elif m.group(2) == "s":
                pieces += self.term(src, pos, values[k])
                k += 1
            else:
                pieces.append(("text", m.group(0)))
        return pieces


def enclosing_function(src: Source, pos: int, param: str | None):
    """(name, parameter index, is_lambda) of the innermost function around pos
    that has a parameter `param` (any function when None), else None."""
    best = None
    header = re.compile(r"(?:\bauto\s+(\w+)\s*=\s*\[[^\]]*\]\s*|(?<![\w.>])(\w+)\s*)\(([^(){};]*)\)\s*"
                        r"(?:const\s*)?(?:->\s*[\w:<>*& ]+)?\{")
    for m in header.finditer(src.text, 0, pos):
        params = split_top(m.group(3), ",", angles=True) if m.group(3).strip() else []
        names = [re.sub(r"\s*=.*$", "", p).split()[-1].lstrip("*&") if p.split() else "" for p in params]
        if (m.group(2) in KEYWORDS) or (param is not None and param not in names):
            continue
        close = matching_brace(src.text, m.end() - 1)
        if m.end() <= pos <= close:
            best = (m.group(1) or m.group(2), names.index(param) if param else -1, bool(m.group(1)))
    return best


@dataclass
class Message:
    rel: str    # where the message is written: the recording call, or the
    line: int   # outermost helper call that supplies a part of it
    call: str
    first: list
    second: list
    via: str = ""  # the calls it passes through on the way to the record

    def unknown(self) -> list:
        return [p[1] for p in self.first + self.second if p[0] in ("unknown", "param")]

    def text(self) -> str:
        """The message with numbers as '#' x width (its longest form), before the cut."""
        def join(ps):
            return "".join(p[1] if p[0] == "text" else "#" * p[1] if p[0] == "num" else "<?>" for p in ps)
        first, second = join(self.first), join(self.second)
        return (first.rstrip(" ") + second) if second else first


def calls_of(src: Source, names, qualifiers=QUALIFIERS):
    """(name, match, arguments, source text of the call) for calls of `names` in
    src whose namespace qualifier is one of `qualifiers` (None: any)."""
    found = sorted((m.start(), name, qual, m) for name in names for qual, m in src.calls.get(name, []))
    for _, name, qual, m in found:
        if qualifiers is not None and qual not in qualifiers:
            continue
        if DEFINITION_BEFORE.search(src.text[max(0, m.start() - 40):m.start()]):
            continue
        args, end = arguments(src.text, m.end() - 1)
        yield name, m, args, " ".join(src.text[m.start():end].split())


def messages(widths: dict | None = None) -> list[Message]:
    """Every recorded message with every way its parameters are supplied;
    `widths` gives the longest width of a number (file, argument of i0) where
    it is known to be shorter than its type allows."""
    res = Resolver(load_sources(), widths)
    found = []
    for src in res.sources:
        for name, m, args, call in calls_of(src, SINKS):
            home, i1, i2 = SINKS[name]
            if home is not None and src.rel != home:
                continue
            if name == "record" and len(args) not in (4, 5):  # (unit, line, first, second[, code])
                continue
            if name == "report" and (len(args) < 2 or literal_text(args[0]) is not None):
                continue
            owner = enclosing_function(src, m.start(), None)
            if owner is not None and owner[0] in SINKS:
                continue  # a recording function passing its message on
            first = res.expression(src, m.start(), args[i1]) if i1 < len(args) else []
            second = res.expression(src, m.start(), args[i2]) if i2 is not None and i2 < len(args) else []
            found += resolve(res, src, Message(src.rel, src.line(m.start()), call, first, second), m.start(), 0)
    return found


def resolve(res: Resolver, src: Source, msg: Message, pos: int, depth: int) -> list[Message]:
    """Replaces the first parameter piece through the helper's calls."""
    params = [p[1] for p in msg.first + msg.second if p[0] == "param"]
    if not params:
        return [msg]
    param = params[0]
    owner = enclosing_function(src, pos, param)
    if owner is None or depth > 4:
        return [replace(msg, param, [("unknown", param)])]
    fname, index, is_lambda = owner
    if fname in SINKS:
        return []  # the body of a recording function: its callers are the messages
    out = []
    where = [src] if is_lambda else res.sources
    for caller in where:
        for _, m, args, call in calls_of(caller, {fname}, None):
            if index >= len(args):
                continue
            supplied = res.expression(caller, m.start(), args[index])
            # The message now stands at the helper's call; the way in is kept.
            nxt = replace(msg, param, supplied)
            nxt.rel, nxt.line, nxt.call = caller.rel, caller.line(m.start()), call
            nxt.via = f"{msg.rel}:{msg.line}" + (f" <- {msg.via}" if msg.via else "")
            out += resolve(res, caller, nxt, m.start(), depth + 1)
    if not out:
        out.append(replace(msg, param, [("unknown", param)]))
    return out


def replace(msg: Message, param: str, pieces: list) -> Message:
    def sub(ps):
        out, done = [], False
        for p in ps:
            if not done and p == ("param", param):
                out += pieces
                done = True
            else:
                out.append(p)
        return out, done
    first, done = sub(msg.first)
    second = msg.second if done else sub(msg.second)[0]
    return Message(msg.rel, msg.line, msg.call, first, second, msg.via)


if __name__ == "__main__":
    for msg in messages():
        flag = "?" if msg.unknown() else ("!" if len(msg.text()) > MESSAGE_LENGTH else " ")
        print(f"{flag} {len(msg.text()):3d} {msg.rel}:{msg.line}: {msg.text()!r}"
              + (f"   [unknown: {', '.join(msg.unknown())}]" if msg.unknown() else "")
              + (f"\n        via {msg.via}" if msg.via and len(sys.argv) > 1 else ""))
