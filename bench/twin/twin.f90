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

! The same argument list as `bdsafe`, searching by bisection: one callback
! evaluation per halving of the bracket, so that the time per evaluation
! is the cost of handing arguments to the callable and taking its values
! back.
subroutine bisect(dfunc, x1, x2, root, args, xacc, maxit, na, nfun, istat)
  interface
    subroutine dfunc(fa, d0, a, args, na, nfun)
      double precision, intent(inout) :: fa, d0
      !f2py intent(in,out) fa, d0
      double precision, intent(in) :: a
      integer, intent(in) :: na, nfun
      double precision, intent(in) :: args(na)
    end subroutine dfunc
  end interface
  !f2py external dfunc
  integer, intent(in) :: maxit, na, nfun
  double precision, intent(in) :: x1, x2, xacc
  double precision, intent(in) :: args(na)
  double precision, intent(out) :: root
  integer, intent(out) :: istat
  double precision :: fa, fm, d0, a, b, m
  integer :: it
  fa = 0d0
  fm = 0d0
  d0 = 0d0
  a = x1
  b = x2
  call dfunc(fa, d0, a, args, na, nfun)
  istat = 1
  do it = 1, maxit
    m = 0.5d0 * (a + b)
    call dfunc(fm, d0, m, args, na, nfun)
    if ((fm < 0d0) .eqv. (fa < 0d0)) then
      a = m
      fa = fm
    else
      b = m
    end if
    if (b - a < xacc) then
      istat = 0
      exit
    end if
  end do
  root = 0.5d0 * (a + b)
end subroutine bisect

! The implicit solver's material argument list as `toplevel.umat_lamina`
! takes it (stress and state returned, copied unless overwrite_<name> is
! given; the tangent an output).  The work is next to nothing: a diagonal
! tangent and the stress increment on it.
subroutine umat_lamina(stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, &
                       dtime, temp, dtemp, predef, dpred, materl, ndi, nshr, ntens, nstatv, props, nprops, coords, &
                       drot, pnewdt, celent, dfgrd0, dfgrd1, noel, npt, kslay, kspt, jstep, kinc)
  integer, intent(in) :: ndi, nshr, ntens, nstatv, nprops, noel, npt, kslay, kspt, kinc
  double precision, intent(inout) :: stress(ntens), statev(nstatv)
  !f2py intent(in,out,copy) stress, statev
  double precision, intent(out) :: ddsdde(ntens, ntens)
  double precision, intent(inout) :: sse, spd, scd, pnewdt
  !f2py intent(in,out) sse, spd, scd, pnewdt
  double precision, intent(in) :: rpl, ddsddt(ntens), drplde(ntens), drpldt, stran(ntens), dstran(ntens), time(2)
  double precision, intent(in) :: dtime, temp, dtemp, predef(1), dpred(1), props(nprops), coords(3), drot(3, 3)
  double precision, intent(in) :: celent, dfgrd0(3, 3), dfgrd1(3, 3)
  character(len=80), intent(in) :: materl
  integer, intent(in) :: jstep(4)
  integer :: i
  do i = 1, ntens
    ddsdde(i, i) = props(1)
    stress(i) = stress(i) + props(1) * dstran(i)
  end do
end subroutine umat_lamina
