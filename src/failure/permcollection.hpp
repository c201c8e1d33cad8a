// Permanent indentation left by an impact, as a function of the largest
// indentation amax and a critical indentation acr.
#pragma once

namespace taviro::permcollection {

// 9e-4 delarea tges^-0.81.
double PIAirbus(double tges, double delarea);

// Suresh: a1 = -1 first.  With lbnds: for llesscrit and amax > acr,
// a1 = amax - acr and a0 = (1 - 0.667) a1 (kcce not used), else a0 = a1 = 0.
// Without lbnds: a0 = (1 - kcce) (amax - acr) for llesscrit and amax > acr,
// else 0; a1 stays -1.
void PISuresh(double amax, double acr, double kcce, bool lbnds, bool llesscrit, double& a0, double& a1);

// Tan-Sun: (1 - (acr / amax)^0.4) amax for amax > acr, else 0.
double PITanSunNonLinear(double amax, double acr);

// Tan-Sun, linear: (amax - acr) ksc for amax > acr, else 0.
double PITanSunLinear(double amax, double acr, double ksc);

}  // namespace taviro::permcollection
