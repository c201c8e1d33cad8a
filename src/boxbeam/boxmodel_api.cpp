// The box-beam model as the module objects of `_taviro_boxmodel`: scalars
// and texts as 0-dimensional views, arrays as views of the model's storage
// that keep their extents (only box_initialize creates or resizes them).
#include "boxbeam/boxmodel.hpp"
#include "core/frame/descriptor.hpp"
#include "core/kinds.hpp"

namespace taviro::boxmodel {
namespace {

using frame::character;
using frame::constant;
using frame::fixed_allocatable;
using frame::scalar;

}  // namespace

// The only group built from constant entries; it exposes the kind values of types under their own
// names.
TV_VARIABLES(boxtypes, 10,
  constant("cb", types::cb), constant("i2", types::i2), constant("i4", types::i4), constant("i8", types::i8),
  constant("sp", types::sp), constant("dp", types::dp), constant("qp", types::qp));

TV_VARIABLES(restr, 10,
  scalar("maxwa", restr::maxwa), scalar("maxgu", restr::maxgu), scalar("maxze", restr::maxze));

// Report::open reads these values: druck switches the report on, exdru adds the dump, and klog
// gives the report unit and, times ten, the dump unit. They must be set before open is called.
TV_VARIABLES(steuer, 10,
  scalar("druck", steuer::druck), scalar("exdru", steuer::exdru), scalar("klog", steuer::klog));

// Both are fixed-length texts; Report::open trims trailing blanks and NULs within
// path::kPathLength before using them, and refuses equal paths when the dump is asked for.
TV_VARIABLES(path, 10,
  character("csinfopath", path::csinfopath), character("vbinfopath", path::vbinfopath));

TV_VARIABLES(spanug, 10,
  scalar("qqx", spanug::qqx), scalar("qqy", spanug::qqy), scalar("qqz", spanug::qqz),
  scalar("qmx", spanug::qmx), scalar("qmy", spanug::qmy), scalar("qmz", spanug::qmz),
  character("kennz", spanug::kennz));

// One scalar, ig, sits beside arrays made with fixed_allocatable; wand and zelle below follow the
// same pattern with kw and az.
TV_VARIABLES(gurt, 10,
  scalar("ig", gurt::ig), fixed_allocatable("yi", gurt::yi), fixed_allocatable("zi", gurt::zi),
  fixed_allocatable("bi", gurt::bi), fixed_allocatable("myi", gurt::myi));

TV_VARIABLES(wand, 10,
  scalar("kw", wand::kw), fixed_allocatable("ig1", wand::ig1), fixed_allocatable("ig2", wand::ig2),
  fixed_allocatable("it", wand::it), fixed_allocatable("yk0", wand::yk0), fixed_allocatable("zk0", wand::zk0),
  fixed_allocatable("yklk", wand::yklk), fixed_allocatable("zklk", wand::zklk), fixed_allocatable("bk", wand::bk),
  fixed_allocatable("gk", wand::gk), fixed_allocatable("rhok", wand::rhok), fixed_allocatable("e", wand::e),
  fixed_allocatable("th", wand::th));

TV_VARIABLES(zelle, 10,
  scalar("az", zelle::az), fixed_allocatable("iak", zelle::iak), fixed_allocatable("ia", zelle::ia));

// Every entry here is a single scalar, none of them an array.
TV_VARIABLES(quer, 10,
  scalar("bx", quer::bx), scalar("m", quer::m), scalar("ys", quer::ys), scalar("zs", quer::zs),
  scalar("yt", quer::yt), scalar("zt", quer::zt), scalar("dyy", quer::dyy), scalar("dzy", quer::dzy),
  scalar("dzz", quer::dzz), scalar("alpha", quer::alpha), scalar("dyyste", quer::dyyste),
  scalar("dzzste", quer::dzzste), scalar("ymst", quer::ymst), scalar("zmst", quer::zmst),
  scalar("ymstac", quer::ymstac), scalar("zmstac", quer::zmstac), scalar("iyys", quer::iyys),
  scalar("izys", quer::izys), scalar("izzs", quer::izzs), scalar("itt", quer::itt), scalar("dt", quer::dt));

// kraft and the epigam group below hold only arrays, with no scalar beside them.
TV_VARIABLES(kraft, 10,
  fixed_allocatable("nx0", kraft::nx0), fixed_allocatable("nxl2", kraft::nxl2), fixed_allocatable("nxl", kraft::nxl),
  fixed_allocatable("t0", kraft::t0), fixed_allocatable("tl2", kraft::tl2), fixed_allocatable("tl", kraft::tl));

TV_VARIABLES(epigam, 10,
  fixed_allocatable("epi", epigam::epi), fixed_allocatable("gam", epigam::gam),
  fixed_allocatable("epigu", epigam::epigu));

}  // namespace taviro::boxmodel
