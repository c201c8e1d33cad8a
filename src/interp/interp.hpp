// Interpolation kernels for curves in m dimensions.
//
// A curve is given by data_num parameter values t_data(1..data_num) and the
// points p_data(1..m, 1..data_num) (column j is the point at t_data(j));
// interpolation fills p_interp(1..m, 1..interp_num) at t_interp(1..interp_num).
// Arrays are column-major and 1-based, passed as pointers with explicit
// extents.  The package keeps no state and does not use the library's error
// record: its only failure reaction is a message on standard output followed
// by a stop of the process with code 1.
//
// The library reaches `interp_linear` and `interp_nearest` (with their vector
// helpers) through the `math` front ends; the other routines complete the
// package (Lagrange interpolation, quadrature abscissae, curve
// parameterisations, linear expansion, a time stamp).
#pragma once

#include <ctime>
#include <string>

namespace taviro::interp {

inline constexpr double kPi = 3.141592653589793;

// ------------------------------------------------------------ vector helpers

// True when x(i) < x(i+1) for every i (a comparison with a NaN does not
// fail); true for n <= 1.
bool r8vec_ascends_strictly(int n, const double* x);

// The interval [x(left), x(right)] to use for xval: the first i in 2..n-1
// with xval < x(i) gives (i-1, i), otherwise (n-1, n).  Values below x(2)
// take the first interval, values at or above x(n-1) the last one.  With
// fewer than two entries there is no interval: left = right = 1.
void r8vec_bracket(int n, const double* x, double xval, int& left, int& right);

// Index of the element of the sorted (ascending or descending) vector a
// nearest to value; a tie goes to the neighbour with the larger value.
// -1 for n < 1.
int r8vec_sorted_nearest(int n, const double* a, double value);

// ---------------------------------------------------------- interpolation

// Piecewise linear interpolation; values outside the data range follow the
// first or last interval.  t_data must increase strictly, otherwise three
// lines go to standard output and the process stops with code 1.  A single
// data point gives that point everywhere; no data points give NaN.
void interp_linear(int m, int data_num, const double* t_data, const double* p_data, int interp_num,
                   const double* t_interp, double* p_interp);

// Nearest-neighbour interpolation over t_data sorted ascending or
// descending (not checked).  No data points give NaN.
void interp_nearest(int m, int data_num, const double* t_data, const double* p_data, int interp_num,
                    const double* t_interp, double* p_interp);

// The Lagrange basis polynomials l_interp(data_num, interp_num) at t_interp.
void lagrange_value(int data_num, const double* t_data, int interp_num, const double* t_interp,
                    double* l_interp);

// Polynomial interpolation through all data points: p_interp = p_data times
// the basis matrix of lagrange_value (formed column by column, no storage).
void interp_lagrange(int m, int data_num, const double* t_data, const double* p_data, int interp_num,
                     const double* t_interp, double* p_interp);

// ---------------------------------------------------- quadrature abscissae
// Each routine with n < 1 prints " ", its name line and "  N < 1." and stops
// the process with code 1.

void cc_abscissas(int n, double* x);                      // Clenshaw-Curtis on [-1, 1]
void cc_abscissas_ab(double a, double b, int n, double* x);
void f1_abscissas(int n, double* x);                      // Fejer type 1
void f1_abscissas_ab(double a, double b, int n, double* x);
void f2_abscissas(int n, double* x);                      // Fejer type 2
void f2_abscissas_ab(double a, double b, int n, double* x);
void ncc_abscissas(int n, double* x);                     // closed Newton-Cotes
void ncc_abscissas_ab(double a, double b, int n, double* x);
void nco_abscissas(int n, double* x);                     // open Newton-Cotes
void nco_abscissas_ab(double a, double b, int n, double* x);

// ------------------------------------------------------ parameterisations

// t_data(1) = 0, then the running sum of the Euclidean distances between
// consecutive points.
void parameterize_arc_length(int m, int data_num, const double* p_data, double* t_data);

// t_data(j) = j - 1 (p_data is not read).
void parameterize_index(int m, int data_num, const double* p_data, double* t_data);

// ------------------------------------------------------- linear expansion

// Copies x(1..n) into xfat((n-1)*(fat+1)+1), inserting fat equally spaced
// values into each interval.
void r8vec_expand_linear(int n, const double* x, int fat, double* xfat);

// As r8vec_expand_linear, with `before` values continuing the first
// interval's spacing to the left and `after` values continuing the last
// interval to the right; xfat holds before + (n-1)*(fat+1) + 1 + after
// values.  With a single point the continued spacing is zero.
void r8vec_expand_linear2(int n, const double* x, int before, int fat, int after, double* xfat);

// Bilinear resampling of a(m, n) onto a2(m2, n2).  A dimension of extent 1
// is constant along the output; extents below 1 leave a2 untouched.
void r8mat_expand_linear2(int m, int n, const double* a, int m2, int n2, double* a2);

// -------------------------------------------------------------- time stamp

// The time-stamp line for a local time and its milliseconds, in the format
// (i2,1x,a,1x,i4,2x,i2,a1,i2.2,a1,i2.2,a1,i3.3,1x,a): day, month name, year,
// twelve-hour time with milliseconds and the marker AM, PM or Noon.
std::string timestamp_line(const std::tm& local, int millisecond);

// The time-stamp line of the current local time.
std::string timestamp_now();

// Writes the time-stamp line of the current local time to standard output.
void interp_timestamp();

}  // namespace taviro::interp
