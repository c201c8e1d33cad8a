// Python descriptions of `iohandling`: the card-file scanning routines and the
// card readers.  Unit numbers address the file-unit table (io/units.hpp).
#include "core/frame/descriptor.hpp"
#include "io/iohandling.hpp"

namespace taviro::iohandling {

// Scanning, units and material-name keys.
TV_ROUTINES(iohandling, 10,
  TV_ROUTINE("getsizeofdata", getsizeofdata,
             "getsizeofdata: out i4; fileid: in i4; skeys: in str*; ls: in i4"),
  TV_ROUTINE("real_getdatapoints", real_getdatapoints,
             "fileid: in i4; outdata: inout f8(n); n: in i4 = len(outdata)"),
  TV_ROUTINE("int_getdatapoints", int_getdatapoints,
             "fileid: in i4; outdata: inout i4(n); n: in i4 = len(outdata)"),
  TV_ROUTINE("getddsfromfile", getddsfromfile, "fileid: in i4; xdds: out f8(3,nplies); nplies: in i4"),
  TV_ROUTINE("getxydatapoints", getxydatapoints,
             "fileid: in i4; xydata: out f8(ndata,nrows); ndata: in i4; nrows: in i4"),
  TV_ROUTINE("get2nextkey", get2nextkey,
             "get2nextkey: out b1; fileid: in i4; dirflag: in i4; keyword: in str*; lkey: in i4; ulimit: in i4; "
             "returnkey: in i4 = 0"),
  TV_ROUTINE("getnumberofkeywords", getnumberofkeywords,
             "getnumberofkeywords: out i4; fileid: in i4; keyword: in str*; lkey: in i4; rwd: in b1 = 1"),
  TV_ROUTINE("getfilelength", GetFileLength, "getfilelength: out i4; fileid: in i4; rwd: in b1 = 1"),
  TV_ROUTINE("getunitnumber", getunitnumber, "getunitnumber: out i4; filename: in str*"),
  TV_ROUTINE("getfreeunitnumber", GetFreeUnitNumber, "getfreeunitnumber: out i4; first: in i4; last: in i4"),
  TV_ROUTINE("rewindfile", RewindFile, "fileid: in i4; nrwd: in i4"),
  TV_ROUTINE("getxidfromstring", getxidfromstring,
             "getxidfromstring: out i4; s: in str*; ls: in i4; xind: in str*1; notfound: in i4 = -1"));

// Card readers.  Paths longer than their 256-character fields are refused.
TV_ROUTINES(iohandling, 20,
  TV_ROUTINE("getstepdatafromfile", getstepdatafromfile,
             "filepath: in str* check(len(filepath)<=256); workspace: in str* check(len(workspace)<=256); "
             "nsteps: in i4"),
  TV_ROUTINE("getsectiondatafromfile", getsectiondatafromfile,
             "filepath: in str* check(len(filepath)<=256); workspace: in str* check(len(workspace)<=256)"));

// Damage card.
TV_ROUTINES(iohandling, 30,
  TV_ROUTINE("getdamagedatafromfile", getdamagedatafromfile,
             "filepath: in str* check(len(filepath)<=256); workspace: in str* check(len(workspace)<=256); "
             "nplies: in i4; nsec: in i4"));

// Solver data listing.
TV_ROUTINES(iohandling, 50,
  TV_ROUTINE("getabqdatafromfile", getabqdatafromfile, "filepath: in str* check(len(filepath)<=256)"),
  TV_ROUTINE("getelementdataextents", getelementdataextents,
             "elemtype: in str*8; iele: inout i4 = 0; inodes: inout i4 = 0; idof: inout i4 = 0"));

// Gauss-point report.
TV_ROUTINES(iohandling, 60,
  TV_ROUTINE("getgausspointreport", getgausspointreport,
             "filepath: in str*; coord: in f8(3); noel: in i4; npt: in i4"));

// The material card follows the listing and report routines in the module.
TV_ROUTINES(iohandling, 80,
  TV_ROUTINE("getmaterialdatafromfile", getmaterialdatafromfile,
             "filepath: in str* check(len(filepath)<=256); workspace: in str* check(len(workspace)<=256); "
             "nplies: in i4; nsec: in i4"));

}  // namespace taviro::iohandling
