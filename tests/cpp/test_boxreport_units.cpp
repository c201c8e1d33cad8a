// The box-beam report refuses units and files that another part of the
// library holds in the file-unit table, and writes nothing then.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "boxbeam/boxbeam.hpp"
#include "boxbeam/boxmodel.hpp"
#include "check.hpp"
#include "core/errorhandling.hpp"
#include "io/units.hpp"

using namespace taviro::boxmodel;

namespace {

// A closed triangle of three caps.
void triangle() {
  // Sizes the box-beam tables before they are filled: three caps, three walls and one cell here.
  taviro::boxbeam::Initialize(4, 4, 2);
  gurt::ig = 3;
  wand::kw = 3;
  zelle::az = 1;
  const double y[] = {0.0, 2.0, 0.0}, z[] = {0.0, 0.0, 1.0};
  // The caps sit at (0, 0), (2, 0) and (0, 1); the accessors are one-based.
  for (int i = 1; i <= 3; ++i) {
    gurt::yi(i) = y[i - 1];
    gurt::zi(i) = z[i - 1];
    gurt::bi(i) = 1.0;
  }
  for (int k = 1; k <= 3; ++k) {
    // b = k % 3 + 1 wraps around, so wall 3 runs from cap 3 back to cap 1 and closes the triangle.
    const int a = k, b = k % 3 + 1;
    wand::ig1(k) = a;
    wand::ig2(k) = b;
    wand::yk0(k) = y[a - 1];
    wand::zk0(k) = z[a - 1];
    wand::yklk(k) = y[b - 1];
    wand::zklk(k) = z[b - 1];
    wand::bk(k) = 1.0;
    wand::gk(k) = 1.0;
  }
  // The single cell is bounded by all three walls.
  zelle::iak(1) = 3;
  for (int j = 1; j <= 3; ++j) zelle::ia(j, 1) = j;
}

// Blank-fills the fixed-length path field, then copies p over its start; p must fit within
// kPathLength.
void set_path(char* dst, const std::string& p) {
  std::memset(dst, ' ', path::kPathLength);
  std::memcpy(dst, p.data(), p.size());
}

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The process id keeps concurrent runs of the test from sharing files.
std::string tmp(const char* name) { return "/tmp/taviro_boxunits_" + std::to_string(::getpid()) + "_" + name; }

void clear_record() {
  // Run before each computation whose errstat is checked, so the value read afterwards comes from
  // that run.
  int reset = 0;
  taviro::errorhandling::rsxerr(reset, true);
}

}  // namespace

// The test itself opens unit 7 and plays the other part; the report is pointed at that unit
// through klog.
TEST(unit_held_by_another_part_is_refused) {
  const std::string other = tmp("cards.txt"), report = tmp("report.txt"), dump = tmp("dump.txt");
  std::remove(report.c_str());
  std::remove(dump.c_str());
  CHECK(taviro::units::open(7, other, taviro::units::Mode::Create) == taviro::units::Ok);
  triangle();
  steuer::druck = true;
  steuer::exdru = true;
  steuer::klog = 7;
  set_path(path::csinfopath, report);
  set_path(path::vbinfopath, dump);
  clear_record();
  taviro::boxbeam::GetEquivalentXSection();
  CHECK_EQ(taviro::errorhandling::errstat, -2);
  CHECK(!exists(report) && !exists(dump));
  // The refusal affects only the output: the section results are still computed.
  CHECK(quer::dt > 0.0);  // results computed
  // The other part's unit is untouched.
  CHECK(taviro::units::connected(7));
  CHECK(taviro::units::write_line(7, "still mine") == taviro::units::Ok);
  taviro::units::close(7);
  std::remove(other.c_str());
}

// The first run writes the report through the box beam's own unit 3.
TEST(file_connected_elsewhere_is_refused_and_own_units_follow_new_paths) {
  const std::string report = tmp("report2.txt"), report3 = tmp("report3.txt"), held = tmp("held.txt");
  for (const auto& p : {report, report3, held}) std::remove(p.c_str());
  triangle();
  steuer::druck = true;
  steuer::exdru = false;
  steuer::klog = 3;
  set_path(path::csinfopath, report);
  clear_record();
  taviro::boxbeam::GetEquivalentXSection();
  CHECK_EQ(taviro::errorhandling::errstat, 0);
  CHECK(exists(report));
  // The report path is connected to unit 9 by someone else: refused.
  CHECK(taviro::units::open(9, held, taviro::units::Mode::Create) == taviro::units::Ok);
  set_path(path::csinfopath, held);
  // No clear_record is needed here, since the previous run left errstat at 0.
  taviro::boxbeam::GetEquivalentXSection();
  CHECK_EQ(taviro::errorhandling::errstat, -2);
  taviro::units::close(9);
  // A new path on the box beam's own unit: closed and reopened there.
  clear_record();
  set_path(path::csinfopath, report3);
  taviro::boxbeam::GetEquivalentXSection();
  CHECK_EQ(taviro::errorhandling::errstat, 0);
  CHECK(exists(report3));
  // Turns report printing off again for any later run in the process.
  steuer::druck = false;
  for (const auto& p : {report, report3, held}) std::remove(p.c_str());
}

int main() { return check::run_all(); }
