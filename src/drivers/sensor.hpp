// Sensor materials: a mechanically inert isotropic law (E 1e-20, nu 0.49)
// for the elements that mark a sensor.  They copy the state of the sensor's
// impactor record into the state variables for output and, with exactly two
// properties, set the contact-patch half-extents of its load record.
#pragma once

#include <string_view>

#include "core/array.hpp"

namespace taviro::toplevel {

void umat_sensor(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                 const double* ddsddt, const double* drplde, double drpldt, const double* stran, const double* dstran,
                 const double* time, double dtime, double temp, double dtemp, const double* predef,
                 const double* dpred, std::string_view materl, int ndi, int nshr, int ntens, int nstatv,
                 const double* props, int nprops, const double* coords, const double* drot, double& pnewdt,
                 double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt, int kslay, int kspt,
                 int kinc, int stepid, const double* cprops, double* dprops);

void vumat_sensor(int nblock, int ndir, int nshr, int nstatev, int nfieldv, int nprops, int lanneal, double steptime,
                  double totaltime, double dt, std::string_view cmname, View<const double, 2> coordmp,
                  View<const double, 1> charlength, const double* props, const double* density, double* straininc,
                  View<const double, 2> relspininc, View<const double, 1> tempold, View<const double, 2> stretchold,
                  View<const double, 2> defgradold, View<const double, 2> fieldold, const double* stressold,
                  const double* stateold, const double* enerinternold, View<const double, 1> enerinelasold,
                  View<const double, 1> tempnew, View<const double, 2> stretchnew, View<const double, 2> defgradnew,
                  View<const double, 2> fieldnew, double* stressnew, double* statenew, double* enerinternnew,
                  double* enerinelasnew, int stepid, const double* cprops, double* dprops);

}  // namespace taviro::toplevel
