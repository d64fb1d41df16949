#pragma once
// The mode chart: the table's modes in a guide of diameter D at frequency f, with the
// cutoff and guide wavelengths the window's wavelength step would show for each, and the
// wall loss, caustic radius and Brillouin angle of each (modemath/guidephysics.h). The
// chart reads the built-in table (zeros below 50) or the wide one (below 100).
//
// The wavelengths are the window's wavelength step's (modemath/wavelengths.h), the guide
// wavelength only when cutoff > lambda. A mode
// propagates when cutoff >= lambda: at exactly cutoff = lambda the calculation still runs
// (it stops only for cutoff < lambda), though the guide wavelength is unbounded there.
// The command-line mode chart and the window's mode chart both come from here.

#include <optional>
#include <string>
#include <vector>

#include "modemath/eigenvalue.h"
#include "modemath/guidephysics.h"

namespace tavora {

// "TE" or "TM".
const char* ModeFamilyName(ModeFamily family);

struct ModeChartEntry {
  ModeFamily family = ModeFamily::TE;
  EigenRow row{};
  double cutoffMm = 0;            // cutoff wavelength
  std::optional<double> guideMm;  // guide wavelength, only for cutoff > lambda
  bool propagates = false;        // cutoff >= lambda
  double cutoffGhz = 0;           // cutoff frequency, CutoffFrequencyGHz(cutoffMm)
  // The mode of the other family with the same eigenvalue ("TM11" beside TE01, "TE01"
  // beside TM11), or empty: J'_0 = -J_1, so TE0n and TM1n share u and with it every
  // wavelength.
  std::string degenerate;
  bool builtIn = true;                      // the built-in table holds (m, n)
  std::optional<double> attenuationDbPerM;  // the wall's conductor loss, above cutoff only
  double causticMm = 0;                     // a m / u
  std::optional<double> brillouinDeg;       // arcsin(lambda / lambda_c), above cutoff only
};

enum class ModeChartOrder {
  Table,          // TE rows, then TM rows, each family in its stored order
  FallingCutoff,  // by rising eigenvalue, a stable sort: TE before TM within a pair
};

enum class ModeChartTable {
  BuiltIn,  // the built-in table, every zero below 50
  Wide,     // the wide table, every zero below 100
};

struct ModeChartOptions {
  ModeChartTable table = ModeChartTable::BuiltIn;
  double conductivitySPerM = kAnnealedCopperSPerM;  // of the wall, for the attenuation
};

// Every tabulated mode, or only the propagating ones, for a diameter in mm and a
// frequency in GHz.
std::vector<ModeChartEntry> ModeChart(double diameterMm, double frequencyGhz, bool propagatingOnly,
                                      ModeChartOrder order, const ModeChartOptions& options = {});

}  // namespace tavora
