// Quick checks of the cubic Hermite package.  Each check exercises one group
// of routines on data built into it, writes a report on the output unit its
// caller names and returns a pass or fail flag.  The d-prefixed drivers check
// the double-precision routines, the pchqk / ev* twins the single-precision
// ones in the same way.
//
// Print levels (kprint): 0 nothing; 1 the final failure line of a driver;
// 2 adds result headings, summaries, failure notes and the final pass line;
// 3 adds check titles, data tables, one line per case and the message
// summary of the error-return check; 4 adds the full comparison tables of
// the evaluation-on-a-grid check.
//
// Errors the checked routines report go through the package's message
// routine; with the default control flag an unexpected error ends the
// process.  The error-return check lowers the flag for its duration.
#pragma once

namespace taviro::pchip {

// Drivers: ipass = 1 when every check passed, else 0.
void dpchq1(int lun, int kprint, int& ipass);  // evaluation (runs devchk, devpck, deverk)
void dpchq2(int lun, int kprint, int& ipass);  // integration
void dpchq3(int lun, int kprint, int& ipass);  // derivative setups
void dpchq4(int lun, int kprint, int& ipass);  // monotonicity check
void dpchq5(int lun, int kprint, int& ipass);  // B-spline conversion
void pchqk1(int lun, int kprint, int& ipass);
void pchqk2(int lun, int kprint, int& ipass);
void pchqk3(int lun, int kprint, int& ipass);
void pchqk4(int lun, int kprint, int& ipass);
void pchqk5(int lun, int kprint, int& ipass);

// Single-cubic evaluators on the test cubic over three intervals, at npts
// points; xev, fev, dev, fev2 are work arrays of npts reals.
void devchk(int lout, int kprint, int npts, double* xev, double* fev, double* dev, double* fev2, bool& fail);
void evchck(int lout, int kprint, int npts, float* xev, float* fev, float* dev, float* fev2, bool& fail);

// Piecewise evaluators along the lines of a 4 x 6 grid of a bicubic; x, y
// hold 10 reals, f, fx, fy 10 x 10, xe, ye, fe, de, fe2 51.
void devpck(int lout, int kprint, double* x, double* y, double* f, double* fx, double* fy, double* xe, double* ye,
            double* fe, double* de, double* fe2, bool& fail);
void evpcck(int lout, int kprint, float* x, float* y, float* f, float* fx, float* fy, float* xe, float* ye,
            float* fe, float* de, float* fe2, bool& fail);

// The error returns of the evaluators.
void deverk(int lout, int kprint, bool& fail);
void everck(int lout, int kprint, bool& fail);

namespace detail {
// The closing lines of a driver for `ifail` failed checks of the kind
// `what` ("EVALUATION", "INTEGRATION", ...); returns ipass.
int driver_summary(int lun, int kprint, int ifail, const char* what, bool single);
}  // namespace detail

}  // namespace taviro::pchip
