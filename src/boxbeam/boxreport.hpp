// The box-beam report: the report and dump lines of one analysis, written
// on the units of the print control when it asks for them.
#pragma once

#include <string>
#include <vector>

#include "core/fortformat.hpp"
#include "core/fortio.hpp"

namespace taviro::boxbeam {

// The format texts of the report lines, parsed once.
struct ReportFormats {
  ReportFormats();
  fortio::Format kSysHead;
  fortio::Format kRows;
  fortio::Format kAbbruch;
  fortio::Format kSolHead;
  fortio::Format kResid;
  fortio::Format kCapHead;
  fortio::Format kCapRow;
  fortio::Format kWallHead;
  fortio::Format kWallRow;
  fortio::Format kCellHead;
  fortio::Format kCellRow;
  fortio::Format kLoads;
  fortio::Format kTitle;
  fortio::Format kCentres;
  fortio::Format kMoments;
  fortio::Format kMomentsRef;
  fortio::Format kPolar;
  fortio::Format kPolarRef;
  fortio::Format kAxes;
  fortio::Format kCapForceHead;
  fortio::Format kCapForce;
  fortio::Format kNormalHead;
  fortio::Format kWallFlows;
  fortio::Format kIntegralHead;
  fortio::Format kIntegral;
  fortio::Format kUnclosed;
  fortio::Format kCentreHead;
  fortio::Format kShearCentre;
  fortio::Format kShearHead;
  fortio::Format kTheta;
  fortio::Format kMassMoments;
  fortio::Format kPolarMass;
  fortio::Format kTorsion;
  fortio::Format kSums;
  fortio::Format kGap;
  fortio::Format kNodal;
  fortio::Format kNodalX;
  fortio::Format kNodalY;
  fortio::Format kNodalZ;
  fortio::Format kNoTwist;
};
const ReportFormats& report_formats();

// Where the lines of one analysis go.  Report lines need `on`; extended
// report lines and dump lines need `extended` as well.
class Report {
 public:
  // Opens the files the print control asks for; false (with the error
  // recorded) when it cannot, and then nothing is written.
  bool open();
  bool on() const { return on_; }
  bool extended() const { return ext_; }

  void report(const fortio::Format& f, std::initializer_list<fortio::FmtItem> items = {});
  void report(const fortio::Format& f, const std::vector<fortio::FmtItem>& items);
  void extra(const fortio::Format& f, std::initializer_list<fortio::FmtItem> items = {});
  void extra(const fortio::Format& f, const std::vector<fortio::FmtItem>& items);
  template <typename... T>
  void dump(const T&... items) {
    if (ext_) dump_line(fortio::list_line(items...));
  }
  void dump_blank() {
    if (ext_) dump_line(std::string());
  }
  // Puts what was written on disk.
  void flush();
  // Closes the report file (the dump stays connected).
  void close_report();

 private:
  void dump_line(const std::string& line);
  bool on_ = false, ext_ = false;
  int report_unit_ = 0, dump_unit_ = 0;
};

}  // namespace taviro::boxbeam
