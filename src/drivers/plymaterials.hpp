// Elastic ply materials for the host solvers: the orthotropic lamina in the
// implicit (UMAT), explicit (VUMAT), ANSYS USERMAT, point-block and HYPELA
// forms, and the fibre material in the ANSYS and implicit forms.
#pragma once

#include <string_view>

#include "core/array.hpp"
#include "core/kinds.hpp"

namespace taviro::toplevel {

// The nine ply constants (E1, E2, E3, nu12, nu13, nu23, G12, G13, G23) of an
// implicit material: with one property from the material tables at the
// point's layer and section ids (state variables 21 and 22), with 2, 5 or 9
// properties expanded from them.  Otherwise -2 (with the message
// `unsupported` for a property count it does not take) and false.
bool PlyVector(double* ply, const double* props, int nprops, const double* statev, int nstatv,
               std::string_view unsupported);

// The implicit lamina point in the full solver convention (the form the
// adapters call; see wrapper::UmatFn).
void UmatLamina(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double& rpl,
                double* ddsddt, double* drplde, double& drpldt, const double* stran, const double* dstran,
                const double* time, double dtime, double temp, double dtemp, const double* predef,
                const double* dpred, std::string_view cmname, int ndi, int nshr, int ntens, int nstatv,
                const double* props, int nprops, const double* coords, const double* drot, double& pnewdt,
                double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt, int layer, int kspt,
                const int* jstep, int kinc);

// Python entries (the solver's inputs by value).
void umat_lamina(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                 const double* ddsddt, const double* drplde, double drpldt, const double* stran, const double* dstran,
                 const double* time, double dtime, double temp, double dtemp, const double* predef,
                 const double* dpred, std::string_view materl, int ndi, int nshr, int ntens, int nstatv,
                 const double* props, int nprops, const double* coords, const double* drot, double& pnewdt,
                 double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt, int kslay, int kspt,
                 const int* jstep, int kinc);

// Explicit lamina for a block of nblock points in column-major arrays, with component i of point k
// at k + nblock·i. It takes 2, 5 or 9 properties and holds no state of its own: stateold is copied
// to statenew on every path, and stressnew and enerinelasnew are cleared before any check. With
// ndir 3 and one shear, it overwrites the third column of straininc with the plane-stress
// thickness strain. enerinternnew gains the increment's energy per unit mass.
void vumat_lamina(int nblock, int ndir, int nshr, int nstatev, int nfieldv, int nprops, int lanneal, double steptime,
                  double totaltime, double dt, std::string_view cmname, View<const double, 2> coordmp,
                  View<const double, 1> charlength, const double* props, const double* density, double* straininc,
                  View<const double, 2> relspininc, View<const double, 1> tempold, View<const double, 2> stretchold,
                  View<const double, 2> defgradold, View<const double, 2> fieldold, const double* stressold,
                  const double* stateold, const double* enerinternold, View<const double, 1> enerinelasold,
                  View<const double, 1> tempnew, View<const double, 2> stretchnew, View<const double, 2> defgradnew,
                  View<const double, 2> fieldnew, double* stressnew, double* statenew, double* enerinternnew,
                  double* enerinelasnew);

// ANSYS form of the lamina. Every argument is handed, together with UmatLamina as the point
// routine, to wrapper::abq_umat_to_ansys_usermat, so stiffness, stress, energy and state come from
// the implicit lamina through that adapter.
void usermat_lamina(int matid, int elemid, int kdomintpt, int klayer, int ksectpt, int ldstep, int isubst, int& keycut,
                    int ndirect, int nshear, int ncomp, int nstatev, int nprop, double time, double dtime, double temp,
                    double dtemp, double* stress, double* ustatev, double* dsdepl, double& sedel, double& sedpl,
                    double& epseq, const double* strain, const double* dstrain, const double* epspl,
                    const double* prop, const double* coords, double var0, const double* defgrad_t,
                    const double* defgrad, double* tsstif, double& epszz, double var1, double var2, double var3,
                    double var4, double var5, double var6, double var7, double var8);

// Point-block form of the lamina. It forwards to wrapper::abq_umat_to_peridigm_upermat with
// UmatLamina as the point routine, passing old and new stress and state as separate arrays for
// npoint points.
void upermat_lamina(double* stressnew, double* statenew, const double* stressold, const double* stateold,
                    const double* straininc, const double* props, double steptime, double totaltime, double dt,
                    int matid, int npoint, int ndir, int nshr, int nstatev, int nprops);

// Returns a zero tangent d of size ngens × ngens, zero g and s, and error code 0, without reading
// any other argument. The Python description sizes ngens from len(e).
void hypela_lamina(double* d, double* g, double* s, int& error_code, View<const double, 1> e,
                   View<const double, 1> de, View<const double, 1> t, View<const double, 1> dt, View<const int, 1> n,
                   int nn, View<const int, 1> kcus, View<const int, 1> matus, int ndi, int nshear, int ngens, int itel,
                   int ndeg, int nnode, int nstats, View<const double, 1> disp, View<const double, 1> dispt,
                   View<const double, 1> coord, View<const double, 2> ffn, View<const double, 2> frotn,
                   View<const double, 1> strechn, View<const double, 2> eigvn, View<const double, 2> ffn1,
                   View<const double, 2> frotn1, View<const double, 1> strechn1, View<const double, 2> eigvn1,
                   int ncrd, int ndm, int jtype, int lclass, int ifr, int ifu, int isunit, View<const int, 1> idata,
                   int len_idata, View<const double, 1> rdata, int len_rdata, std::string_view cdata, int len_cdata);

// ANSYS fibre point computed directly from 2, 5 or 9 properties. It adds the increment's
// trapezoidal work to sedel and clears sedpl, epseq, keycut and epszz before any check. It returns
// the plane-stress thickness strain in epszz and transverse shear stiffnesses in tsstif. ustatev
// is never read or written.
void usermat_fiber(int matid, int elemid, int kdomintpt, int klayer, int ksectpt, int ldstep, int isubst, int& keycut,
                   int ndirect, int nshear, int ncomp, int nstatev, int nprop, double time, double dtime, double temp,
                   double dtemp, double* stress, double* ustatev, double* dsdepl, double& sedel, double& sedpl,
                   double& epseq, const double* strain, const double* dstrain, const double* epspl,
                   const double* prop, const double* coords, double var0, const double* defgrad_t,
                   const double* defgrad, double* tsstif, double& epszz, double var1, double var2, double var3,
                   double var4, double var5, double var6, double var7, double var8);

// Implicit fibre point taking 2, 5 or 9 elastic values, up to 11 with strengths, 12 with a
// knock-down factor, and 24 or 25 as two temperature sets. With strengths and at least three state
// variables, it keeps a non-decreasing effort index in state variable 3 and scales the constants
// once that index reaches 1. spd and scd are zeroed.
void umat_fiber(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                const double* ddsddt, const double* drplde, double drpldt, const double* stran, const double* dstran,
                const double* time, double dtime, double temp, double dtemp, const double* predef,
                const double* dpred, std::string_view materl, int ndi, int nshr, int ntens, int nstatv,
                const double* props, int nprops, const double* coords, const double* drot, double& pnewdt,
                double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt, int kslay, int kspt,
                const int* jstep, int kinc);

// Anisotropic elastic point: secant stress, complex-step tangent of the
// anisotropic stress law on the same stiffness.
void umat_hyper(double* stress, double* statev, double* ddsdde, double& sse, double& spd, double& scd, double rpl,
                const double* ddsddt, const double* drplde, double drpldt, const double* stran, const double* dstran,
                const double* time, double dtime, double temp, double dtemp, const double* predef,
                const double* dpred, std::string_view materl, int ndi, int nshr, int ntens, int nstatv,
                const double* props, int nprops, const double* coords, const double* drot, double& pnewdt,
                double celent, const double* dfgrd0, const double* dfgrd1, int noel, int npt, int kslay, int kspt,
                const int* jstep, int kinc);

}  // namespace taviro::toplevel
