// Job control: the routine the host solver calls at the start of the job,
// around every increment and at the end (module `toplevel`).
//
// Job start (operations 0 and 4) reads the input deck ("<jobfilepath>.pes",
// else ".inp"): the step lines (lines whose first five characters after
// leading blanks are "*Step" in any case; the same test numbers the step
// slots and counts them), the step key of each step line (the first of
// ZQV_INITIALIZATION 0, ZQV_FATIGUE 1, ZQV_STRUCTRESPONSE 2, ZQV_IMPACT 3,
// ZQV_RELAXATION 4, ZQV_DIC 5 found in its option text, any case; 1 without
// a key), and the sensors (lines "*STEP" or "*INSTANCE" whose option text
// holds ZQV_SENSORELEMENT, the position x, y, z on the following line(s)).
// Deck lines are read in 80 columns: a step line or "*INSTANCE" line that
// would give another step kind or a sensor mark if it were read whole (a key
// standing past or across column 80) records -2 "Error: Deck line <n>: a
// ZQV_ key stands past column 80 and is not read." (errintv: the deck line
// and its unit); kinds and sensors are taken from the 80 columns all the same.
// It creates the step-kind table, the impactor and load records (core/records.hpp)
// and the moving-average tables of the rebound test, then loads the step,
// section, material and damage cards and builds each section's stress
// recovery and transverse-shear tables.  When the material card holds at
// least one block and the section card gave material ids, the first ply
// whose id no material block names is reported before the tables are built
// (-2 "No material block with MATID=<id> (SECID=<section id>, ply <n>)").
// The end of the job (operation 3) frees the moving-average tables and
// releases the analysis state (datahandling::DeallocAll: the arrays, and the
// counts and settings job start and the readers set, back to 0), so that the
// next job in the process runs as in a fresh one.
#pragma once

#include "core/allocatable.hpp"

namespace taviro::toplevel {

void UEXTERNALDB_IOControl(int lop, int lrestart, const double* time, double dtime, int kstep, int kinc,
                           const int* exflag = nullptr);

// Explicit solver entry: maps code k (0 start, 1 step start, 2 increment
// setup, 3 increment start, 4 increment end, 5 step end, 6 end) onto the
// operations above with exflag 1; i_array(3:4) = step, increment,
// r_array(1:3) = total time, step time, time increment.  After code 0 the
// solver listing "<jobfilepath>.dat" is read; after code 5 of an
// initialisation step the element frames are built.  Ranks other than 0
// forward only codes 4 and 5, once their step-kind table exists.  Other codes
// change nothing.
void VUEXTERNALDB_IOControl(int k, const int* i_array, const double* r_array, int niarray, int nrarray,
                            const int* mpi_rank = nullptr);

// Reduced entry: lop 2 zeroes the interlaminar stress tables, lop 3 ends the
// job (the shared state and the moving-average tables).
void UACCESS_IOControl(int lop, double dtime);

// The kind of step kstep, -1 when there is no step-kind table.  A kstep
// outside 1..nsteps records -2 and answers -1, as if there were no table.
int StepKind(int kstep);

// Increment operations (increments.cpp).
//
// Preparing an increment (operation 1 of an implicit analysis, operation 7):
// clears the contact of the impactors in impact steps, creates the element
// lengths when the model has solid elements (kinds 10, 11), creates the
// section stress tables at the first preparation of a fatigue or impact step
// from step 2 on, and in fatigue steps whose cycle table is fed from the
// message file ("<jobfilepath>.msg") takes the cycle count from its last
// line beginning with "CYCLE" (the second word; no such line, a missing file
// or a word that is not a number keep max(count, 1)).  The first increment
// (`kinc` at most 1) of the first impact step of a job without an earlier
// structural-response step also sets the peak force of every impactor
// record to 0.
void PrepareIncrement(int kstep, int kinc);
// A restart (operation 4, and the explicit start, whose host has no restart
// code) marks the process: the impactor records it rebuilds from the deck
// no longer hold the impactors of an initialisation step run before it.
// The first preparation of a structural-response or impact step after it,
// in a job with sensors whose step plan has an initialisation step before
// that step, records -3 "Impactor records were rebuilt at a restart; the
// impact cannot continue".  The preparation of an initialisation step, an
// implicit start (operation 0) and the end of the job clear the mark.
void NoteRestart(bool restart);
// Ending an increment (operation 2): in structural-response steps the peaks
// of every impactor record are set to 0; in impact steps every impactor is
// advanced by its scheme with the contact force of the increment, and its
// peaks, previous-force slots, moving average and rebound flag are updated;
// then the per-increment tables are cleared (ClearIncrementTables), in
// explicit analyses only on the increments of UpdateDue.
void EndIncrement(double dtime, int kstep, int kinc, bool explicit_analysis);
// Advances one impactor record (20 slots) over the time step dtime and
// updates its bookkeeping; window (kWindow values) and denom are the moving
// average of its contact force (null: no average, no rebound test).
void AdvanceImpactor(double* record, double dtime, double* window, int* denom);
// The schedule of the explicit per-increment work: true when kinc + 1 is a
// multiple of debugdata nupdate, or nupdate is 0.
bool UpdateDue(int kinc);
// Sets the interlaminar stress tables to 0 (and, with motions, the motions
// of local nodes 5 and beyond of the four-node shells, kinds 1 to 3).  Only
// the elements written since the last clear are touched when the marks of
// core/filled.hpp cover every write; otherwise the whole tables.
void ClearIncrementTables(bool motions);

// Moving-average tables of job control: the last contact forces of each
// sensor (kWindow x nimp) and how many of them are filled (nimp).
extern Allocatable<double, 2> window;
extern Allocatable<int, 1> denom;

}  // namespace taviro::toplevel
