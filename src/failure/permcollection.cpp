// Permanent-indentation laws of an impact.
#include "failure/permcollection.hpp"

#include <cmath>

namespace taviro::permcollection {

double PIAirbus(double tges, double delarea) { return 9e-4 * delarea * std::pow(tges, -0.81); }

void PISuresh(double amax, double acr, double kcce, bool lbnds, bool llesscrit, double& a0, double& a1) {
  // Only the branch without lbnds leaves this -1 in place.
  a1 = -1.0;
  const bool beyond = llesscrit && amax > acr;
  if (lbnds) {
    if (beyond) {
      a1 = amax - acr;
      // With lbnds the factor 0.667 is fixed and kcce is not read.
      a0 = (1.0 - 0.667) * (amax - acr);
    } else {
      a0 = 0.0;
      a1 = 0.0;
    }
  } else {
    // For example amax = 3, acr = 1, kcce = 0.5 gives a0 = (1 - 0.5) * 2 = 1.
    a0 = beyond ? (1.0 - kcce) * (amax - acr) : 0.0;
  }
}

double PITanSunNonLinear(double amax, double acr) {
  // For example amax = 32, acr = 1 gives (1/32)^0.4 = 0.25, so the result is 0.75 * 32 = 24.
  return amax > acr ? (1.0 - std::pow(acr / amax, 0.4)) * amax : 0.0;
}

double PITanSunLinear(double amax, double acr, double ksc) { return amax > acr ? (amax - acr) * ksc : 0.0; }

}  // namespace taviro::permcollection
