"""Calling routines and reading failures from the error record.

Library failures never raise: a routine records the first failure in
`errorhandling` and returns its outputs as they are.  Read `errstat` after
the call and clear the record with `rsxerr(True)`.
"""
import numpy as np

import _taviro

eh = _taviro.errorhandling
stiffness = np.array([[4.0, 1.0], [1.0, 3.0]], order="F")

inverse = _taviro.math.matrixinverse(stiffness)
print("inverse of a 2 x 2 stiffness:\n", inverse)
print("errstat after a good call:", int(eh.errstat))

_taviro.math.matrixinverse(np.ones((2, 2)))
if eh.errstat != 0:
    print("recorded failure", int(eh.errstat), ":", bytes(eh.errstring[()]).decode().rstrip())
    eh.rsxerr(True)
print("errstat after the reset:", int(eh.errstat))

# Argument problems, on the other hand, raise before the routine runs.
try:
    _taviro.math.matrixinverse(np.eye(3), n=2)
except _taviro.__taviro_error as exc:
    print("argument error:", exc)
