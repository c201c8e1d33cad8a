"""Runnable code blocks of the user documentation.

A page of docs/ marks a Python block as runnable with the info string
``python run``.  The blocks of one page run in order, in one namespace, in a
fresh working directory; what a block prints on the process's standard
output, by Python or by the library, is compared with the block that follows
it when that one has the info string ``output`` (blank lines between the two
are allowed, nothing else).

    python3 tests/docblocks.py docs/failure.md             # run, show differences
    python3 tests/docblocks.py --update docs/failure.md    # rewrite the output blocks

Every block must also leave the error record of the library clear (a report
it shows on purpose it clears with ``errorhandling.rsxerr(True)``), so that
the next block, run here or copied by a reader, starts from a clear record;
a block that leaves a report is named with its page and line.  The examples
are held to the same rule:

    python3 tests/docblocks.py --example examples/card_job.py  # run it, check the record at its end

The test (test_docs.py) runs every page and every example in a child process
and compares.
"""
import contextlib
import ctypes
import json
import os
import re
import runpy
import sys
import tempfile
import traceback
from dataclasses import dataclass
from pathlib import Path

FENCE = re.compile(r"^```(.*)$")


@dataclass
class Block:
    info: str
    start: int  # line index of the opening fence
    end: int    # line index of the closing fence
    text: str


def fenced_blocks(lines):
    """Every fenced block of the page, in order."""
    blocks, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if m:
            j = i + 1
            while j < len(lines) and lines[j].rstrip() != "```":
                j += 1
            blocks.append(Block(m.group(1).strip(), i, j, "".join(lines[i + 1:j])))
            i = j + 1
        else:
            i += 1
    return blocks


def runnable(lines):
    """Pairs (code block, output block or None) of the page."""
    blocks = fenced_blocks(lines)
    pairs = []
    for k, b in enumerate(blocks):
        if b.info != "python run":
            continue
        out = None
        if k + 1 < len(blocks) and blocks[k + 1].info == "output":
            between = lines[b.end + 1:blocks[k + 1].start]
            if all(not s.strip() for s in between):
                out = blocks[k + 1]
        pairs.append((b, out))
    return pairs


def error_record():
    """(errstat, message) of the library's error record, (0, "") when no
    block has imported the library."""
    module = sys.modules.get("_taviro")
    if module is None:
        return 0, ""
    eh = module.errorhandling
    return int(eh.errstat), bytes(eh.errstring[()]).decode().rstrip()


def clear_error_record():
    module = sys.modules.get("_taviro")
    if module is not None:
        module.errorhandling.rsxerr(True)


@contextlib.contextmanager
def process_stdout():
    """Captures what is written to the process's standard output, by Python
    and by the library alike, while the body runs: file descriptor 1 goes
    to a temporary file, and Python's sys.stdout writes to that descriptor
    too, so that the library's flush of Python's streams before it writes
    keeps the lines of both in order.  Yields a list that holds the text
    once the body has ended."""
    printed = [""]
    sys.stdout.flush()
    libc = ctypes.CDLL(None)
    libc.fflush(None)
    saved_fd, saved_stdout = os.dup(1), sys.stdout
    with tempfile.TemporaryFile() as tmp:
        try:
            os.dup2(tmp.fileno(), 1)
            sys.stdout = open(1, "w", encoding="utf-8", closefd=False)
            yield printed
        finally:
            sys.stdout.flush()
            libc.fflush(None)
            sys.stdout = saved_stdout
            os.dup2(saved_fd, 1)
            os.close(saved_fd)
            tmp.seek(0)
            printed[0] = tmp.read().decode("utf-8", errors="replace")


def run_page(path):
    """Runs the runnable blocks of the page; returns one record per block:
    the line of the block, its expected and its actual output, the
    traceback when it failed, and the error record it left (errstat and
    message).  A record a block leaves is cleared after it is read, so
    that the next block is judged on its own."""
    path = Path(path).resolve()
    lines = path.read_text().splitlines(keepends=True)
    records = []
    namespace = {"__name__": "__doc_page__"}
    here = os.getcwd()
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        try:
            for code, out in runnable(lines):
                error = None
                with process_stdout() as printed:
                    try:
                        exec(compile(code.text, f"{path.name}:{code.start + 2}", "exec"), namespace)
                    except Exception:
                        error = traceback.format_exc()
                errstat, errstring = error_record()
                records.append({"line": code.start + 1, "expected": None if out is None else out.text,
                                "actual": printed[0], "error": error, "errstat": errstat,
                                "errstring": errstring})
                if errstat:
                    clear_error_record()
                if error:
                    break
        finally:
            os.chdir(here)
    return records


def run_example(path):
    """Runs an example as ``python3 path`` would (as ``__main__``, its
    folder first on the module path) and returns the error record at its
    end, (errstat, message, where): `where` names the line of the example
    (with the lines of the examples that called it) during which the record
    first received a report, None when it never did."""
    path = Path(path).resolve()
    folder = str(path.parent) + os.sep
    seen = {"frame": None, "line": 0, "where": None}

    def name(frame, line):
        return f"{path.parent.name}/{Path(frame.f_code.co_filename).name}:{line}"

    def clear():
        """False once the record holds a report; then `where` is set: the
        last example line that ran and the example lines that called it
        (they have not moved on, as the check runs at every event)."""
        if seen["where"] is not None:
            return False
        module = sys.modules.get("_taviro")
        if module is None or module.errorhandling.errstat == 0:
            return True
        frame = seen["frame"]
        if frame is None:
            seen["where"] = "(before its first line)"
            return False
        lines = [name(frame, seen["line"])]
        frame = frame.f_back
        while frame is not None and frame.f_code.co_filename.startswith(folder):
            lines.append(name(frame, frame.f_lineno))
            frame = frame.f_back
        seen["where"] = ", called from ".join(lines)
        return False

    def local(frame, event, arg):
        if not clear():
            return None
        if event == "line":
            seen["frame"], seen["line"] = frame, frame.f_lineno
        return local

    def calls(frame, event, arg):
        if not clear():
            return None
        return local if frame.f_code.co_filename.startswith(folder) else None

    sys.argv = [str(path)]
    sys.path[0] = str(path.parent)
    sys.settrace(calls)
    try:
        runpy.run_path(str(path), run_name="__main__")
    except SystemExit as exc:
        if exc.code not in (None, 0):
            raise
    finally:
        sys.settrace(None)
    clear()
    return (*error_record(), seen["where"])


def update_page(path, records):
    """Writes the actual outputs into the page's output blocks (a block
    without one gets one)."""
    path = Path(path)
    lines = path.read_text().splitlines(keepends=True)
    pairs = runnable(lines)
    # From the last block up, so that line numbers stay valid.
    for (code, out), rec in reversed(list(zip(pairs, records))):
        if rec["error"]:
            raise SystemExit(f"{path}:{rec['line']}: the block failed\n{rec['error']}")
        text = rec["actual"]
        if not text:
            continue
        new = ["```output\n", *text.splitlines(keepends=True), "```\n"]
        if out is None:
            lines[code.end + 1:code.end + 1] = ["\n", *new]
        else:
            lines[out.start:out.end + 1] = new
    path.write_text("".join(lines))


def main(argv):
    if "--example" in argv:
        [example] = [a for a in argv if not a.startswith("--")]
        errstat, errstring, where = run_example(example)
        if errstat:
            sys.stdout.flush()
            print(f"{example} ends with a report in the error record: {errstat} \"{errstring}\", first "
                  f"recorded at {where}", file=sys.stderr)
            return 1
        return 0
    update = "--update" in argv
    pages = [a for a in argv if not a.startswith("--")]
    json_out = next((a.split("=", 1)[1] for a in argv if a.startswith("--json=")), None)
    results = {}
    failed = False
    for page in pages:
        records = run_page(page)
        results[page] = records
        if update:
            update_page(page, records)
            continue
        for rec in records:
            if rec["error"]:
                failed = True
                print(f"{page}:{rec['line']}: failed\n{rec['error']}", file=sys.stderr)
            elif rec["expected"] is not None and rec["expected"] != rec["actual"]:
                failed = True
                print(f"{page}:{rec['line']}: output differs\n--- page\n{rec['expected']}--- run\n{rec['actual']}",
                      file=sys.stderr)
            if rec["errstat"]:
                failed = True
                print(f"{page}:{rec['line']}: leaves a report in the error record: {rec['errstat']} "
                      f"\"{rec['errstring']}\"", file=sys.stderr)
    if json_out:
        Path(json_out).write_text(json.dumps(results))
    return 1 if failed and not json_out else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
