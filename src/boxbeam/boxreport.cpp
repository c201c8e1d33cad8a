/*
 * Sends the lines of one box-beam analysis to a report file and, when asked, to a dump file,
 * following the print control in steuer and the paths in path. Report::open checks the control,
 * opens the dump on unit 10 × klog before the report on unit klog, and sets on_ and ext_ only
 * after every needed open has succeeded. Each writing method tests these flags first, so a refused
 * or switched-off report writes nothing. The format texts live in one ReportFormats, built on
 * first use and shared by every caller of report_formats.
 */
#include "boxbeam/boxreport.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "boxbeam/boxfiles.hpp"
#include "boxbeam/boxmodel.hpp"
#include "core/errorhandling.hpp"

namespace taviro::boxbeam {

// Each text is a Fortran-style edit descriptor list handed to fortio::Format; building one
// ReportFormats parses all of them, which is why report_formats keeps a single instance.
ReportFormats::ReportFormats()
    : kSysHead(R"((///5X,'KONTROLLAUSDRUCK GLEICHUNGSSYSTEM:'//5X,'ANZAHL DER GLEICHUNGEN =',I4/9X,'ANZAHL DER SPALTEN =',I4///5X,'KOEFFIZIENTENMATRIX ( + LETZTE SPALTE = NEGATIVE ','RECHTE SEITE):'/))"),
kRows(R"(((10D13.5)))"),
kAbbruch(R"((1H ,'ABBRUCH DER REDUKTION IN SCHRITT',I3,'. PIVOT','ELEMENT IST ZU KLEIN'))"),
kSolHead(R"((///5X,'LOESUNGEN DES GLEICHUNGSSYSTEMS:'/))"),
kResid(R"((1H0,'FEHLERVEKTOR, LIEFERT HINWEISE UEBER DIE GENAUIG','KEIT DER LOESUNG DES STATISCH UNBESTIMMTEN PROBLEMS'//(1H ,D16.9)))"),
kCapHead(R"((///1H ,'GURTPARAMETER'/1H ,'============='//1H ,'NR',9X,'YI ',9X,'ZI ',9X,'BI ',9X,'MYI',9X))"),
kCapRow(R"((i3,2f12.3,2e12.3))"),
kWallHead(R"((///1H ,'WANDPARAMETER'/1H ,'============='//1H ,'NR',5X,'IG1',5X,'IG2',5X,'TYPE',4X,'MAT',9X,'YK1',9X,'ZK1',9X,'YK2',9X,'ZK2',9X,'BK ',9X,'GK ',9X,'RHO',9X))"),
kWallRow(R"((i3,4i8,4f12.3,3e12.3))"),
kCellHead(R"((///1H ,'ZELLENPARAMETER'/1H ,'==============='//1H ,'NR',5X,'IG1',5X,'IG2',5X,'IG3',5X,'IG4',5X))"),
kCellRow(R"((i3,4i8))"),
kLoads(R"((//5X,'KRAEFTE UND MOMENTE BEZOGEN AUF QUERSCHNITTSKO','ORDINATEN:'/3X,'QX = ',D16.9,5X,'QY = ',D16.9,5X,'QZ = ',D16.9/3X,'MX = ',D16.9,5X,'MY = ',D16.9,5X,'MZ = ',D16.9///))"),
kTitle(R"((1H+,T21,'Q U E R S C H N I T T S G R O E S S E N'/T21,39('-')//))"),
kCentres(R"((1H0,T21,'DEHNSTEIFIGKEIT DES TRAEGERS = ',D16.9,2X,'(K)',/T8,'GESAMTMASSE PRO EINHEIT DER TRAEGERLAENGE = ',D16.9,2X,'(M/L)'//T3,'KOORDINATEN DES STEIFIGKEITSMITTEL','PUNKTS:   YS = ',D16.9,2X,'(L)'/T47,'ZS = ',D16.9,2X,'(L)'//T15,'KOORDINATEN DES SCHWERPUNKTS:   YT = ',D16.9,2X,'(L)'/T47,'ZT = ',D16.9,2X,'(L)'///))"),
kMoments(R"((T14,'STEIFIGKEITSMOMENTE 2.GRADES:   DYY = ',D16.9,2X,'(K * L**2)'/T46,'DZY = ',D16.9,2X,'(K * L**2)'/T46,'DZZ = ',D16.9,2X,'(K * L**2)'//))"),
kMomentsRef(R"((T14,'STEIFIGKEITSMOM (BEZUGSSYSTEM): DYY = ',D16.9,2X,'(K * L**2)'/T46,'DZY = ',D16.9,2X,'(K * L**2)'/T46,'DZZ = ',D16.9,2X,'(K * L**2)'//))"),
kPolar(R"((/T11,'MASSENTRAEGHEITSMOMENT UM LAENGSACHSE:',5X,'( BEZ. AUF SCHWERPUNKT )'/T46,'IT  =',D16.9,2X,'(M*L)'//))"),
kPolarRef(R"((/T11,'MASSENTRAEGHEITSMOMENT UM LAENGSACHSE:',5X,'( BEZUGSSYSTEM )'/T46,'IT  =',D16.9,2X,'(M*L)'//))"),
kAxes(R"((1H0,T32,'HAUPTACHSENWINKEL = ',D16.9,2X,'(RADIAN)',3X,'=',F9.2,2X,'(GRAD)'//T13,'STEIFIGKEITSMOMENTE 2.GRADES:   DYY* = ',D16.9,2X,'(K * L**2)'/T45,'DZZ* = ',D16.9,2X,'(K * L**2)'///))"),
kCapForceHead(R"((1H0,' GURT',T10,'LAENGSKRAFT (K)',T38,'DEHNUNG'/T15,'N(I)',T39,'EPS(I)'/))"),
kCapForce(R"((1H ,I4,3X,D16.9,8X,D16.9))"),
kNormalHead(R"((///'  WAND',T14,'L A E N G S K R A F T F L U E S S E    ','(K/L)',T81,'D   E   H   N   U   N   G   E   N'/T17,'NK(0)',T33,'NK(LK/2)',T54,'NK(LK)',T77,'EPSK(0)',T94,'EPSK(LK/2)',T114,'EPSK(LK)'/))"),
kWallFlows(R"((1H ,I4,3(3X,D16.9),5X,3(3X,D16.9)))"),
kIntegralHead(R"((1H0,T5,'WAND',T16,'SSTYK',T34,'SSTZK',T52,'DSIYK',T70,'DSIZK'/))"),
kIntegral(R"((1H ,I6,4D18.9))"),
kUnclosed(R"((1H0,'   F E H L E R M E L D U N G:'//5X,'IN ZELLE',I4,'  WURDE DIE WAND ZWISCHEN DEN GURTEN',I4,'  UND',I4,'  NICHT DEFINIERT !!'))"),
kCentreHead(R"((///T54,'BEZOGEN AUF',T91,'BEZOGEN AUF'/T48,'STEIFIGKEITSMITTELPUNKT',T93,'BEZUGSSYSTEM'))"),
kShearCentre(R"((/T9,'KOORDINATEN DES SCHUBMITTELPUNKTS:   YM* = ',D16.9,2X,'(L)',11X,'YM = ',D16.9,2X,'(L)'/T46,'ZM* = ',D16.9,2X,'(L)',11X,'ZM = ',D16.9,2X,'(L)'//))"),
kShearHead(R"((///'  WAND',T14,'S  C  H  U  B  F  L  U  E  S  S  E    ','(K/L)',T81,'S C H U B V E R Z E R R U N G E N'/T17,'TK(0)',T33,'TK(LK/2)',T54,'TK(LK)',T77,'GAMK(0)',T94,'GAMK(LK/2)',T114,'GAMK(LK)'/))"),
kTheta(R"((///1H0,T21,'SPEZIFISCHE VERDREHUNG THETA = ',D16.9,2X,'(1/L)'))"),
kMassMoments(R"((//T19,'MASSENTRAEGHEITSMOMENTE:',5X,'( BEZOGEN AUF EIN ','ZU DEN HAUPTACHSEN'/T50,'PARALLELES SYSTEM IM SCHUB','MITTELPUNKT )'//T46,'IYY =',D16.9,2X,'(M*L)'/T46,'IZY =',D16.9,2X,'(M*L)'/T46,'IZZ =',D16.9,2X,'(M*L)'//))"),
kPolarMass(R"((/T11,'POLARES MASSENTRAEGHEITSMOMENTE:',5X,'( BEZOGEN AUF DEN SCHWERPUNKT )'//T46,'IT  =',D16.9,2X,'(M*L)'//))"),
kTorsion(R"((//T27,'TORSIONSSTEIFIGKEIT DT =',D16.9,2X,'(K * L**2)'))"),
kSums(R"((1H1////T11,'SPX = ',D16.9/T11,'SPY = ',D16.9/T11,'SPZ = ',D16.9))"),
kGap(R"((////))"),
kNodal(R"((1H ,I6,I10,6X,3(D16.9,5X),I2))"),
kNodalX(R"((1H0,T6,'AEQUIVALENTE KNOTENKRAEFTE IN  X-RICHTUNG'///T4,'WAND NR.',T16,'IG1',T27,'PKNT(I,1,1)',T48,'PKNT(I,2,1)',T69,'PKNT(I,3,1)',T87,'IG2'/))"),
kNodalY(R"((1H0,T6,'AEQUIVALENTE KNOTENKRAEFTE IN  Y-RICHTUNG'///T4,'WAND NR.',T16,'IG1',T27,'PKNT(I,1,2)',T48,'PKNT(I,2,2)',T69,'PKNT(I,3,2)',T87,'IG2'/))"),
kNodalZ(R"((1H0,T6,'AEQUIVALENTE KNOTENKRAEFTE IN  Z-RICHTUNG'///T4,'WAND NR.',T16,'IG1',T27,'PKNT(I,1,3)',T48,'PKNT(I,2,3)',T69,'PKNT(I,3,3)',T87,'IG2'/))"),
      kNoTwist(R"((1H0,'DRILLWINKEL KANN NICHT BERECHNET WERDEN, DA OFFENES',' PROFIL "KEINE" DRILLSTEIFIGKEIT BESITZT.'))") {}

// A function-local static: it is built on the first call, once even with concurrent callers, and
// every later call returns the same object.
const ReportFormats& report_formats() {
  static const ReportFormats f;
  return f;
}

namespace {

// Drops trailing blanks and NUL bytes from a fixed-length buffer, so "out.txt  \0\0" gives
// "out.txt" and an all-blank buffer gives an empty view. The view points into the caller's buffer
// and is only valid while that buffer lives.
std::string_view trimmed(const char* text, std::size_t n) {
  std::string_view s(text, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// True only when stat succeeds; a path that cannot be stat-ed for any reason counts as absent.
bool exists(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0;
}

}  // namespace

bool Report::open() {
  using namespace boxmodel;
  // Clearing both flags first means every early return below leaves the report switched off, so no
  // later report, extra, dump or flush call writes anything.
  on_ = ext_ = false;
  // With printing switched off there is nothing to open, and this counts as success, not as an
  // error.
  if (!steuer::druck) return true;
  const int klog = steuer::klog;
  // The upper bound keeps 10 × klog from overflowing an int; for example, klog = 7 gives report
  // unit 7 and dump unit 70.
  if (klog <= 0 || klog > INT_MAX / 10) {
    taviro::report(-2, "Box_GetXSection: klog must lie in 1..214748364 (the dump uses 10 x klog)");
    return false;
  }
  const bool with_dump = steuer::exdru;
  const int dunit = 10 * klog;
  const std::string_view rpath = trimmed(path::csinfopath, path::kPathLength);
  const std::string_view dpath = trimmed(path::vbinfopath, path::kPathLength);
  // The comparison uses the trimmed paths, so two buffers differing only in trailing blanks count
  // as the same file and are refused.
  if (with_dump && rpath == dpath) {
    taviro::report(-2, "Box_GetXSection: the report and the dump need two different files");
    return false;
  }
  if (files::held_elsewhere(klog, rpath) || (with_dump && files::held_elsewhere(dunit, dpath))) {
    taviro::report(-2, "Box_GetXSection: report unit or file held by another part of the library");
    return false;
  }
  // The dump first, then the report.  A dump file created here for a
  // report that then cannot be opened is taken back: a refused report
  // writes nothing.
  const bool dump_was_there = with_dump && (files::connected_to(dunit, dpath) || exists(dpath));
  // An existing dump is opened for appending, so its earlier lines are kept.
  if (with_dump && !files::open_append(dunit, dpath)) {
    taviro::report(-2, "Box_GetXSection: cannot open the dump file vbinfopath");
    return false;
  }
  if (!files::open_append(klog, rpath)) {
    if (with_dump) {
      files::close(dunit);
      if (!dump_was_there) std::remove(std::string(dpath).c_str());
    }
    taviro::report(-2, "Box_GetXSection: cannot open the report file csinfopath");
    return false;
  }
  // The units and flags are stored only here, after all opens succeeded, so a failed open never
  // leaves a half-set state.
  report_unit_ = klog;
  dump_unit_ = dunit;
  on_ = true;
  ext_ = with_dump;
  return true;
}

// The report overloads write only while on_ is set; the extra overloads below also write to the
// report file, but are gated by ext_, so extended lines need the dump to be asked for as well.
void Report::report(const fortio::Format& f, std::initializer_list<fortio::FmtItem> items) {
  if (on_) files::write(report_unit_, f.write(items));
}
void Report::report(const fortio::Format& f, const std::vector<fortio::FmtItem>& items) {
  if (on_) files::write(report_unit_, f.write(items));
}
void Report::extra(const fortio::Format& f, std::initializer_list<fortio::FmtItem> items) {
  if (ext_) files::write(report_unit_, f.write(items));
}
void Report::extra(const fortio::Format& f, const std::vector<fortio::FmtItem>& items) {
  if (ext_) files::write(report_unit_, f.write(items));
}
// No flag test here: dump and dump_blank in the header check ext_ before calling this.
void Report::dump_line(const std::string& line) { files::write(dump_unit_, {line}); }

// Each unit is flushed only if its flag says it was opened.
void Report::flush() {
  if (on_) files::flush(report_unit_);
  if (ext_) files::flush(dump_unit_);
}

// Only the report unit is closed; the dump unit and both flags are left as they are.
void Report::close_report() {
  if (on_) files::close(report_unit_);
}

}  // namespace taviro::boxbeam
