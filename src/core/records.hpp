// Slot layout of the per-sensor records shared by job control, the impactor
// elements, the surface loads, the damage field routine and the sensor
// materials: the impactor record (impactdata cprops, 20 x nimp), the load
// record (loaddata dprops, 12 x nimp) and the two shapes of the compliance
// history (impactdata csvars).  Slots are 1-based, as the tables are indexed.
#pragma once

namespace taviro::records {

// Impactor record, column k of cprops.
inline constexpr int kImpactorSlots = 20;
inline constexpr int kImpForce = 1;          // contact force; negative: not updated, minus the previous one
inline constexpr int kImpRadius = 2;         // contact radius
inline constexpr int kImpDepth = 3;          // indentation
inline constexpr int kImpDisplacement = 4;   // impactor displacement
inline constexpr int kImpVelocity = 5;       // impactor velocity
inline constexpr int kImpAcceleration = 6;   // impactor acceleration (gravity at job start)
inline constexpr int kImpMass = 7;           // impactor mass
inline constexpr int kImpAlpha = 8;          // integration parameters alpha, beta, gamma
inline constexpr int kImpBeta = 9;
inline constexpr int kImpGamma = 10;
inline constexpr int kImpForceOld = 11;      // contact force at the end of the previous increment
inline constexpr int kImpRadiusOld = 12;     // contact radius at the end of the previous increment
inline constexpr int kImpStructure = 13;     // structural displacement / end of the compliance measurement
inline constexpr int kImpPeakForce = 14;     // sensor number at job start; peak force in impact steps
inline constexpr int kImpPeakDepth = 15;     // peak indentation (the smallest time increment at job start)
inline constexpr int kImpRebound = 16;       // rebound flag
inline constexpr int kImpRadius1 = 17;       // impactor radii
inline constexpr int kImpRadius2 = 18;
inline constexpr int kImpHalfVelocity = 19;  // half-step velocity of the central-difference scheme
inline constexpr int kImpSchemeValue = 20;   // last time increment (scheme -1) or velocity weight (scheme -2)

// Load record, column k of dprops.
inline constexpr int kLoadSlots = 12;
inline constexpr int kLoadLaw = 1;           // load law code of the contact patch
inline constexpr int kLoadX = 2;             // sensor position x, y, z
inline constexpr int kLoadY = 3;
inline constexpr int kLoadZ = 4;
inline constexpr int kLoadNearest = 5;       // label of the nearest element so far
inline constexpr int kLoadDistance = 6;      // its distance from the sensor
inline constexpr int kLoadFarthest = 7;      // largest in-plane distance on it
inline constexpr int kLoadHalf1 = 8;         // first pair of patch half-extents
inline constexpr int kLoadHalf2 = 9;
inline constexpr int kLoadHalf3 = 10;        // second pair
inline constexpr int kLoadHalf4 = 11;
inline constexpr int kLoadOther = 12;        // nearest distance on another element

// Compliance history csvars: (2 n, nimp) in structural-response steps, with
// n = nsvars / 2 - 10 from the implicit impactor element; (1, nimp) in
// impact steps.
inline constexpr int compliance_rows_response(int nsvars) { return 2 * (nsvars / 2 - 10); }
inline constexpr int kComplianceRowsImpact = 1;

// Start values.
inline constexpr double kGravity = 9.80665;
inline constexpr double kMinTimeIncrement = 1e-10;
// Contact forces kept for the rebound test (job control's moving average).
inline constexpr int kWindow = 5;

}  // namespace taviro::records
