"""The reference (docs/reference/) has an entry for every routine and every
module variable, and the links of the documentation lead somewhere.

An entry of a routine carries its call line, the first line of its
docstring, in backticks, within the section of its module (a heading
"## `module`"); a variable is named as `module.variable` in backticks
(the variables of _taviro_boxmodel by their module objects, e.g.
`gurt.yi`).  A routine or variable added without an entry fails here.

    python3 tests/test_reference.py              # what is missing, by module
"""
import re
import sys
from pathlib import Path

import pytest

import _taviro
import _taviro_boxmodel

ROOT = Path(__file__).resolve().parent.parent
REFERENCE = ROOT / "docs" / "reference"


def module_objects(package):
    return {name: getattr(package, name) for name in dir(package)
            if type(getattr(package, name)).__name__ == "moduleobject"}


def members(package):
    """(routines, variables): {module: {name: call line}} and
    {module: [name]} of an extension module."""
    routines, variables = {}, {}
    for mod, obj in module_objects(package).items():
        for name in dir(obj):
            if name.startswith("_"):
                continue
            value = getattr(obj, name)
            if callable(value):
                routines.setdefault(mod, {})[name] = value.__doc__.splitlines()[0]
            else:
                variables.setdefault(mod, []).append(name)
    return routines, variables


ROUTINES, VARIABLES = members(_taviro)
_, BOX_VARIABLES = members(_taviro_boxmodel)
for _mod, _names in BOX_VARIABLES.items():
    assert _mod not in VARIABLES, _mod
    VARIABLES[_mod] = _names


def pages():
    return {p.name: p.read_text() for p in sorted(REFERENCE.glob("*.md"))}


SECTION = re.compile(r"^## `(\w+)`\s*$", re.M)


def masked(text):
    """The text with the lines of fenced code blocks blanked (same offsets),
    so that a comment line of a code block is not taken for a heading."""
    return re.sub(r"^```.*?^```", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S | re.M)


def module_sections(texts):
    """{module: (page, text of its section)}: a section runs from its
    heading "## `module`" to the next heading of level 1 or 2."""
    sections = {}
    for page, text in texts.items():
        heads = list(re.finditer(r"^#{1,2} .*$", masked(text), re.M))
        for k, h in enumerate(heads):
            m = SECTION.match(h.group(0))
            if not m:
                continue
            end = heads[k + 1].start() if k + 1 < len(heads) else len(text)
            assert m.group(1) not in sections, f"module {m.group(1)} has two sections"
            sections[m.group(1)] = (page, text[h.end():end])
    return sections


def missing():
    """[(module, what)] of every routine without its call line in its
    module's section and every variable not named in the reference."""
    texts = pages()
    sections = module_sections(texts)
    everything = "\n".join(texts.values())
    gaps = []
    for mod, calls in sorted(ROUTINES.items()):
        body = sections.get(mod, ("", ""))[1]
        for name, call in sorted(calls.items()):
            if f"`{call}`" not in body:
                gaps.append((mod, f"routine {name}: `{call}`"))
    for mod, names in sorted(VARIABLES.items()):
        for name in sorted(names):
            if f"`{mod}.{name}`" not in everything:
                gaps.append((mod, f"variable `{mod}.{name}`"))
    return gaps


def test_every_routine_and_variable_has_an_entry():
    assert sum(map(len, ROUTINES.values())) == 659
    assert sum(map(len, VARIABLES.values())) == 184
    gaps = missing()
    assert not gaps, f"{len(gaps)} without an entry:\n" + "\n".join(f"{m}: {w}" for m, w in gaps)


def test_every_module_with_routines_has_one_section():
    sections = module_sections(pages())
    assert set(ROUTINES) <= set(sections), sorted(set(ROUTINES) - set(sections))


def test_every_routine_has_a_task_row():
    index = (REFERENCE / "README.md").read_text()
    tasks = index[index.index("## Task index"):index.index("## Modules")]
    named = set(re.findall(r"`(\w+)\.(\w+)`", tasks))
    assert not sorted((m, r) for m, rs in ROUTINES.items() for r in rs if (m, r) not in named)


def test_the_index_names_every_page_and_module():
    index = (REFERENCE / "README.md").read_text()
    for page in pages():
        if page != "README.md":
            assert f"]({page})" in index or f"]({page}#" in index, page
    for mod in module_sections(pages()):
        assert f"`{mod}`" in index, mod


# ---------------------------------------------------------------------------
# Links between the pages.

def slug(heading):
    """The anchor a Markdown renderer (GitHub's rules) gives a heading."""
    text = re.sub(r"<[^>]+>", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(text):
    found, seen = set(), {}
    fenced = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        m = re.match(r"^#{1,6} (.*)$", line)
        if m:
            base = slug(m.group(1))
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else f"{base}-{n}")
        found.update(re.findall(r'<a (?:id|name)="([^"]+)"', line))
    return found


def entry_anchors():
    """{(module, routine): "page.md#anchor"}: the entry of each routine, its
    own anchor (<a id="...">) where it has one, else the heading above its
    call line."""
    found = {}
    for page, text in pages().items():
        for mod, (where, body) in module_sections({page: text}).items():
            for name, call in ROUTINES.get(mod, {}).items():
                at = text.find(f"`{call}`", text.find(body))
                if at < 0:
                    continue
                own = slug(f"{mod}{name}")
                if f'<a id="{own}"></a>' in text:
                    found[mod, name] = f"{page}#{own}"
                    continue
                heads = list(re.finditer(r"^#{1,6} (.*)$", masked(text)[:at], re.M))
                found[mod, name] = f"{page}#{slug(heads[-1].group(1))}"
    return found


DOCUMENTS = [ROOT / "README.md", *sorted((ROOT / "docs").rglob("*.md"))]
# Inline links, with or without a title: [text](target "title").
INLINE = re.compile(r"\]\(\s*<?([^)\s>]+)>?(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
# Reference-style links: [text][label], [label][] and the definitions
# "[label]: target".
REFERENCE_USE = re.compile(r"\[([^\]]+)\]\[([^\]]*)\]")
DEFINITION = re.compile(r"^ {0,3}\[([^\]]+)\]:\s*<?([^\s>]+)>?", re.M)
HREF = re.compile(r"""<a\s[^>]*href\s*=\s*["']([^"']+)["']""", re.I)


def link_targets(text):
    """Every link target of a page (code left out): inline links, the
    definitions of reference-style links and HTML anchors' href; a
    reference-style link whose label has no definition is returned as
    "[label]", which names no file."""
    text = without_code(text)
    defined = {label.lower(): target for label, target in DEFINITION.findall(text)}
    targets = INLINE.findall(text) + list(defined.values()) + HREF.findall(text)
    for shown, label in REFERENCE_USE.findall(text):
        if (label or shown).lower() not in defined:
            targets.append(f"[{label or shown}]")
    return targets


def without_code_blocks(text):
    return re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)


def without_code(text):
    return re.sub(r"`[^`\n]*`", "", without_code_blocks(text))


@pytest.mark.parametrize("doc", DOCUMENTS, ids=lambda p: str(p.relative_to(ROOT)))
def test_links_lead_to_a_page_and_a_heading(doc):
    broken = []
    for target in link_targets(doc.read_text()):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        dest = (doc.parent / path).resolve() if path else doc
        if not dest.exists():
            broken.append(target)
        elif anchor and dest.suffix == ".md" and anchor not in anchors(dest.read_text()):
            broken.append(target)
    assert not broken, broken


@pytest.mark.parametrize("text, targets", [
    ('[a](x.md "the title") [b](<y.md>) [c](z.md (t))', ["x.md", "y.md", "z.md"]),
    ("[a][one] [two][]\n\n[one]: p.md\n[two]: q.md#h", ["p.md", "q.md#h"]),
    ("[a][gone]", ["[gone]"]),
    ('<a href="r.md#s">r</a> and `[not](code.md)`', ["r.md#s"]),
])
def test_every_kind_of_link_is_found(text, targets):
    assert sorted(link_targets(text)) == sorted(targets)


# The guide's pages (docs/*.md but the developers' frame.md) and the README
# link the reference entry of every routine they name.
GUIDE_PAGES = [ROOT / "README.md", *(p for p in sorted((ROOT / "docs").glob("*.md")) if p.name != "frame.md")]
NAMED = re.compile(r"`(?:_taviro\.)?(?:(\w+)\.)?(\w+)\s*(?:\([^`]*\))?`")


@pytest.mark.parametrize("shown", ["`voigtnotation`", "`lamina.voigtnotation`", "`_taviro.lamina.voigtnotation`",
                                   "`voigtnotation(a)`", "`voigtnotation (a)`", "`lamina.voigtnotation(a, b)`"])
def test_a_routine_is_recognised_however_it_is_written(shown):
    m = NAMED.fullmatch(shown)
    assert m and m.group(2) == "voigtnotation" and m.group(1) in (None, "lamina")


@pytest.mark.parametrize("page", GUIDE_PAGES, ids=lambda p: p.name)
def test_guide_pages_link_the_entries_of_the_routines_they_name(page):
    owner = {r: m for m, rs in ROUTINES.items() for r in rs}
    where = entry_anchors()
    text = without_code_blocks(page.read_text())
    named = {m.group(2) for m in NAMED.finditer(text)
             if m.group(2) in owner and m.group(1) in (None, owner[m.group(2)])}
    linked = {(page.parent / target).resolve() for target in link_targets(text)}
    unlinked = sorted(name for name in named if (REFERENCE / where[owner[name], name]).resolve() not in linked)
    assert not unlinked, unlinked


if __name__ == "__main__":
    wanted = set(sys.argv[1:])
    gaps = [g for g in missing() if not wanted or g[0] in wanted]
    for mod, what in gaps:
        print(f"{mod}: {what}")
    print(f"{len(gaps)} missing")
