"""Forked children for the fuzz tests: many calls per child, and the
verdict on how each child ended.

A signal, a sanitizer report, a call that takes longer than a few seconds
(tiny inputs), an exception outside the documented classes, or a process exit
other than the library's own stop (status n with "STOP n" on standard error)
is a failure.  Exhausted memory (the child's cap) is not.
"""
import os
import re
import resource
import signal
import tempfile

import _taviro

ALLOWED = (TypeError, ValueError, OverflowError, IndexError, MemoryError, RecursionError,
           _taviro.__taviro_error)
SANITIZED = os.environ.get("TAVIRO_SANITIZED", "") not in ("", "0")
# Every input here is tiny (or refused before any work): a call that runs
# longer than this has hung.
CALL_SECONDS = 30 if SANITIZED else 5
# Memory a child may take beyond what it had when it was forked: enough for
# any plausible call, and small enough that a huge extent cannot make a call
# slow by filling gigabytes.
CHILD_MEMORY = 256 << 20  # beyond that an allocation fails: MemoryError or the stop
# AddressSanitizer's report, and UndefinedBehaviorSanitizer's
# "<source>:<line>:<column>: runtime error: ..." lines.
SANITIZER_REPORT = re.compile(rb"ERROR: (?:Address|Leak|UndefinedBehavior)Sanitizer|"
                              rb"\.(?:c|cc|cpp|cxx|h|hh|hpp):\d+:\d+: runtime error:")
SANITIZER_OUT_OF_MEMORY = re.compile(rb"SUMMARY: AddressSanitizer: (?:out-of-memory|allocation-size-too-big|"
                                     rb"rss-limit-exceeded|calloc-overflow|pvalloc-overflow)|"
                                     rb"AddressSanitizer: (?:internal )?allocator is out of memory|"
                                     rb"AddressSanitizer: CHECK failed: sanitizer_common\.cpp:\d+ "
                                     rb"\"\(\(0 && \"unable to mmap\"\)\)")


# What the interpreter says when an exception class was called with the
# wrong arguments while the frame built its error.
BROKEN_EXCEPTION = re.compile(r"takes exactly \d+ arguments? \(\d+ given\)|__init__\(\) (?:missing|takes)")


# ------------------------------------------------------------- the children

def _limit_memory():
    """Caps the child's data segment a little above what it has now."""
    try:
        with open("/proc/self/status") as f:
            data = next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmData:"))
        soft, hard = resource.getrlimit(resource.RLIMIT_DATA)
        want = data + CHILD_MEMORY
        if hard != resource.RLIM_INFINITY:
            want = min(want, hard)
        resource.setrlimit(resource.RLIMIT_DATA, (want, hard))
    except (OSError, ValueError, StopIteration):
        pass


class Outcome:
    def __init__(self, status, log, messages, last):
        self.status, self.log, self.messages, self.last = status, log, messages, last


def run_children(cases, execute):
    """Runs execute(case) for every case, many per forked child.

    Returns a list of failure descriptions.  A child that ends through the
    library's stop is replaced by a new one from the next case on.
    """
    failures = []
    start = 0
    while start < len(cases):
        out = _run_child(cases, start, execute)
        status = out.status
        # Exhausted memory (the child's cap) is not a fault: the plain build
        # ends through the library's allocation-failure stop there, where
        # the sanitizer's allocator reports and aborts.
        sanitizer = (SANITIZER_REPORT.search(out.log) is not None
                     and not SANITIZER_OUT_OF_MEMORY.search(out.log))
        at = out.last if out.last is not None else start
        where = lambda: f"case {at}: {cases[at]!r}"[:600]
        if out.messages:
            failures.extend(out.messages)
        if sanitizer:
            failures.append(f"sanitizer report at {where()}:\n" + _tail(out.log))
            start = at + 1
            continue
        if os.WIFSIGNALED(status):
            sig = os.WTERMSIG(status)
            what = "hung (no answer within %d s)" % CALL_SECONDS if sig == signal.SIGALRM else f"signal {sig}"
            failures.append(f"{what} at {where()}\n" + _tail(out.log))
            start = at + 1
            continue
        code = os.WEXITSTATUS(status)
        if code == 0:
            break  # every case from `start` on ran
        stop_line = re.search(rb"STOP %d\s*$" % code, out.log)
        if not stop_line and not SANITIZER_OUT_OF_MEMORY.search(out.log):
            failures.append(f"exit status {code} without the library's stop at {where()}\n" + _tail(out.log))
        start = at + 1
        if len(failures) > 20:
            break
    return failures


def _tail(log, n=1500):
    return log[-n:].decode(errors="replace")


# Routines that write files take fuzzed texts as paths: the children work in
# a scratch folder, removed when the test session ends.
SCRATCH = tempfile.TemporaryDirectory(prefix="taviro-fuzz-")


def _run_child(cases, start, execute):
    r, w = os.pipe()
    logf = tempfile.TemporaryFile()
    pid = os.fork()
    if pid == 0:  # child: never returns
        try:
            os.close(r)
            os.dup2(logf.fileno(), 1)
            os.dup2(logf.fileno(), 2)
            os.chdir(SCRATCH.name)
            _limit_memory()
            for i in range(start, len(cases)):
                os.write(w, b"%d\n" % i)
                signal.alarm(CALL_SECONDS)
                try:
                    execute(cases[i])
                except ALLOWED as e:
                    if BROKEN_EXCEPTION.search(str(e)):  # the documented class could not be built
                        os.write(w, b"!%d %s\n" % (i, repr(e).encode(errors="replace")[:1500]))
                except Unexpected as e:
                    os.write(w, b"!%d %s\n" % (i, str(e).encode(errors="replace")[:1500].replace(b"\n", b" ")))
                except BaseException as e:  # an undocumented exception
                    os.write(w, b"!%d %s\n" % (i, repr(e).encode(errors="replace")[:1500].replace(b"\n", b" ")))
                signal.alarm(0)
        finally:
            os._exit(0)
    os.close(w)
    chunks = []
    while True:
        b = os.read(r, 65536)
        if not b:
            break
        chunks.append(b)
    os.close(r)
    _, status = os.waitpid(pid, 0)
    logf.seek(0)
    log = logf.read()
    logf.close()
    last, messages = None, []
    for line in b"".join(chunks).splitlines():
        if line.startswith(b"!"):
            i, _, text = line[1:].partition(b" ")
            messages.append(f"case {int(i)}: {cases[int(i)]!r}"[:600] + "\n  " + text.decode(errors="replace"))
        elif line:
            last = int(line)
    return Outcome(status, log, messages, last)


class Unexpected(Exception):
    """A finding of the child other than an exception of the routine."""
