// Writes the five field files of one run with RunFieldMaps, taking the same options as
// tools/fieldmap_reference.py (plus --threads N and --share all|table|none), so that the two can be compared byte for
// byte. Prints the shared Bessel slot after the run as the reference does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/value.h"
#include "fieldmap/engine.h"
#include "fieldmap/fieldmap.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::strncmp(argv[k], "--", 2) != 0) {
      std::fprintf(stderr, "unexpected %s\n", argv[k]);
      return 2;
    }
    options[argv[k] + 2] = argv[k + 1];
  }
  const auto number = [&](const char* name) {
    const auto it = options.find(name);
    if (it == options.end()) {
      std::fprintf(stderr, "missing --%s\n", name);
      std::exit(2);
    }
    return std::strtod(it->second.c_str(), nullptr);
  };
  tavora::FieldRunInputs in;
  in.polarization = options["pol"];
  in.m = number("m");
  in.n = number("n");
  in.u = number("u");
  in.diameterMm = number("diameter");
  in.frequencyGHz = number("frequency");
  in.radius = number("radius");
  in.centerX = number("cx");
  in.centerY = number("cy");
  in.screenSize = number("screen");
  in.phaseCos = number("phase-cos");
  in.phaseSin = number("phase-sin");
  in.fileNameText = options["name"];
  const unsigned threads = options.count("threads") ? static_cast<unsigned>(number("threads")) : 0u;

  tavora::Value slot;
  if (options.count("slot") && options["slot"] != "unset") slot = number("slot");
  tavora::FieldRunObserver quiet;
  // --share table computes each generator's grid values in its own turn, from the shared
  // Bessel values; --share none computes the Bessel values again for each generator too;
  // --share kept keeps the grids of the first generator's pass instead of the one pass;
  // --share pass makes the one pass without the Bessel table.
  tavora::fieldmap::SharingBudget budget;
  const std::string share = options.count("share") ? options["share"] : "all";
  if (share != "all" && share != "pass") budget.onePass = false;
  if (share == "pass") budget.tableBytes = 0;
  if (share == "table") budget.gridBytes = 0;
  if (share == "none") budget = {0, 0, true, false};
  const tavora::FieldRunResult result =
      tavora::fieldmap::RunFieldMapsWithBudget(in, slot, quiet, options["out"], threads, budget);
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return 1;
  }
  if (slot.IsNumber()) {
    std::printf("slot=%.17g\n", slot.Number());
  } else {
    std::printf("slot=unset\n");
  }
  return 0;
}
