// Python descriptions of the image-correlation strength estimates of `dic`.
#include "core/frame/descriptor.hpp"
#include "failure/dic.hpp"

namespace taviro::dic {

// Each descriptor lists the C++ parameters in order, with their direction and shape. nplies and
// nstress default to the lengths of plythickness and avgcomprstress. The buckling records take
// nplies - 1 columns, matching the 12-row and 4-row views in GetDmgInfluenceFactor. The open-hole
// routine takes nplies from the ply dimension of plyelastic, which holds 9 values per ply.
TV_ROUTINES(dic, 10,
  TV_ROUTINE("getcomprfailurebydic", GetComprFailurebyDIC,
             "avgcomprstress: in f8(nstress); coords: in f8(nstress); plythickness: in f8(nplies); alpha: in f8; "
             "comprstrength: in f8; load: in f8; displacement: in f8; length: in f8; width: in f8; "
             "fresult: out f8(4); fcomprstressdistribution: out f8(nstress,2); "
             "nplies: in i4 = len(plythickness); nstress: in i4 = len(avgcomprstress)"),
  TV_ROUTINE("getdmginfluencefactor", GetDmgInfluenceFactor,
             "getdmginfluencefactor: out f8; plythickness: in f8(nplies); "
             "bukrealdatalist: in f8(12,nplies-1); bukintdatalist: in i4(4,nplies-1); "
             "nplies: in i4 = len(plythickness)"),
  TV_ROUTINE("getcentralopenholefactor", GetCentralOpenHoleFactor,
             "getcentralopenholefactor: out f8; plyelastic: in f8(9,nplies); plyorientation: in f8(nplies); "
             "plythickness: in f8(nplies); kt: in f8; radius: in f8; width: in f8; "
             "nplies: in i4 = shape(plyelastic,1)"));

}  // namespace taviro::dic
