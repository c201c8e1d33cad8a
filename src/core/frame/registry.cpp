/*
 * Collects descriptor tables into one process-wide list as each Registrar is constructed, and
 * exposes that list and the module names built from it. Registrars are plain constructors, so they
 * can run during the static initialisation of other translation units. Each Table carries either a
 * routine array or a variable array, with the other pointer left null and `count` giving the
 * length.
 */
#include "core/frame/registry.hpp"

#include <algorithm>

namespace taviro::frame {
namespace {
// A function-local static is built on first call, so a Registrar running during another file's
// static initialisation never pushes into a vector that has not been constructed yet.
std::vector<Table>& tables() {
  static std::vector<Table> t;
  return t;
}
}  // namespace

Registrar::Registrar(const char* module, int order, const RoutineDesc* begin, std::size_t n) {
  tables().push_back(Table{module, order, begin, nullptr, n});
}
Registrar::Registrar(const char* module, int order, const VariableDesc* begin, std::size_t n) {
  tables().push_back(Table{module, order, nullptr, begin, n});
}

const std::vector<Table>& registered_tables() { return tables(); }

const std::vector<std::string>& module_names() {
#ifdef TAVIRO_EXTENSION
  // A further extension module of the build: its module objects are those
  // that its tables describe, in the order the tables were registered.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    // Keeps each module's first appearance and drops repeats, so the order follows first
    // registration.
    for (const Table& t : tables())
      if (std::find(n.begin(), n.end(), t.module) == n.end()) n.push_back(t.module);
    return n;
  }();
  return names;
#else
  static const std::vector<std::string> names = {
      "types",          "jobdata",        "debugdata",     "materialdata", "sectiondata",
      "nodaldata",      "elementdata",    "impactdata",    "loaddata",     "damagedata",
      "bukdata",        "shokriehdata",   "datahandling",  "errorhandling", "boxbeamio",
      "utility",        "math",           "signalprocessing", "imageprocessing", "stringhandling",
      "listhandling",   "permcollection", "interaction",   "nlcollection", "isscollection",
      "micromechanic",  "lamina",         "laminate",      "resin",        "elasticity",
      "sldcollection",  "truss3",         "tria6",         "quad4",        "quad8",
      "hex8",           "elementhandling", "sublaminate",  "gpcollection", "fbcollection",
      "mccollection",   "delcollection",  "cccollection",  "damage",       "evocollection",
      "fracture",       "dic",            "degradation",   "dg8",          "delisio",
      "iohandling",     "fatigue",        "prony",         "wrapper",      "toplevel"};
  return names;
#endif
}

}  // namespace taviro::frame
