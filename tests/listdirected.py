"""Expected lines of list-directed output (GNU Fortran PRINT *), written
independently of the library: a leading blank, items separated by one blank
(none between two texts); integers in 11 columns; reals in 25 columns as
1PG25.17 (17 significant digits, fixed form for 0.1 <= |x| < 1e17 followed by
five blanks, else a three-digit exponent); logicals as T or F."""
import math


def real_field(x):
    x = float(x)
    ax = abs(x)
    if x == 0.0:
        body = f"{0.0:.16f}"
        if math.copysign(1.0, x) < 0:
            body = "-" + body
        return body.rjust(20) + " " * 5
    if 0.1 <= ax < 1e17:
        digits = 17 - max(1, int(math.floor(math.log10(ax))) + 1) if ax >= 1 else 17
        body = f"{x:.{digits}f}"
        # rounding may carry into a new integer digit
        intlen = len(body.lstrip("-").split(".")[0])
        if ax >= 1 and intlen + digits > 17:
            body = f"{x:.{digits - 1}f}"
        return body.rjust(20) + " " * 5
    mant, exp = f"{x:.16E}".split("E")
    e = int(exp)
    return (mant + "E" + ("-" if e < 0 else "+") + f"{abs(e):03d}").rjust(25)


def field(v):
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, int):
        return str(v).rjust(11)
    return real_field(v)


def line(*items):
    out, last_text = "", False
    for k, it in enumerate(items):
        is_text = isinstance(it, str)
        if k > 0 and not (is_text and last_text):
            out += " "
        out += it if is_text else field(it)
        last_text = is_text
    return " " + out + "\n"
