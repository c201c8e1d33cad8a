! Fortran counterparts of a few `_taviro.math` routines, with the same
! argument lists, for the per-call comparison in bench/frame_twin.py.  The
! extension module built from this file with f2py (`make bench` builds it as
! `taviro_twin`) follows the same calling conventions as the `_taviro` frame,
! so the benchmark compares the two ways of getting from Python to compiled
! code.  The work done is the formula itself (the products) or next to
! nothing (the search step, the root bracket): the calls are what is timed.

! c = sum of a(i) b(i), i = 1 .. l
subroutine dotproduct(a, b, c, l)
  integer, intent(in) :: l
  double precision, intent(in) :: a(l), b(l)
  double precision, intent(out) :: c
  integer :: i
  c = 0d0
  do i = 1, l
    c = c + a(i) * b(i)
  end do
end subroutine dotproduct

! c = a b for a(n, m), b(m)
subroutine matrixvectorproduct(a, b, c, n, m)
  integer, intent(in) :: n, m
  double precision, intent(in) :: a(n, m), b(m)
  double precision, intent(out) :: c(n)
  integer :: i, j
  c = 0d0
  do j = 1, m
    do i = 1, n
      c(i) = c(i) + a(i, j) * b(j)
    end do
  end do
end subroutine matrixvectorproduct

! The argument list of the golden-section search step: fifteen in/out
! values and an extent.  Counts the calls in `proc`.
subroutine gssafe(xi, yi, dx, x, y, xmove, ymove, lplimits, xdir, increment, proc, isgolden, update, finish, &
                  defaultvalue, npoints)
  integer, intent(in) :: npoints
  double precision, intent(inout) :: xi, yi, dx, defaultvalue
  double precision, intent(inout) :: x(npoints), y(npoints), xmove(4), ymove(4), lplimits(2)
  integer, intent(inout) :: xdir, increment, proc
  logical(kind=1), intent(inout) :: isgolden, update, finish
  proc = proc + 1
  update = .false.
  finish = .true.
end subroutine gssafe

! The argument list of the bracketing root finder: calls its callback once
! at each end of the bracket and returns the lower end.
subroutine bdsafe(dfunc, x1, x2, root, args, xacc, maxit, na, nfun, istat)
  external dfunc
  integer, intent(in) :: maxit, na, nfun
  double precision, intent(in) :: x1, x2, xacc
  double precision, intent(in) :: args(na)
  double precision, intent(out) :: root
  integer, intent(out) :: istat
  double precision :: fa, fb, d0, a, b
  fa = 0d0
  fb = 0d0
  d0 = 0d0
  a = x1
  b = x2
  call dfunc(fa, d0, a, args, na, nfun)
  call dfunc(fb, d0, b, args, na, nfun)
  root = x1
  istat = 0
end subroutine bdsafe
