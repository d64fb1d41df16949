#include "cli/modes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "cli/args.h"
#include "common/numtext.h"
#include "modemath/eigenvalue.h"

namespace tavora::cli {
namespace {

constexpr OptionSpec kModesOptions[] = {
    {"diameter", true, "MM", "waveguide diameter in mm (with --frequency)"},
    {"frequency", true, "GHZ", "frequency in GHz (with --diameter)"},
    {"propagating", false, "", "only the modes that propagate (needs --diameter and --frequency)"},
    {"sort", true, "cutoff", "sort by falling cutoff wavelength (needs --diameter and --frequency)"},
    {"help", false, "", "show this text"},
};

std::string ModesUsage() {
  return "usage: tavora-calc modes [--diameter MM --frequency GHZ [--propagating] [--sort cutoff]]\n"
         "Lists the built-in eigenvalue table as CSV: family,m,n,u (TE rows, then TM rows).\n"
         "With a diameter and a frequency it adds cutoff_mm,guide_mm,propagates; a mode exactly at\n"
         "cutoff counts as propagating (the calculation still runs) and has no guide wavelength.\n"
         "--propagating and --sort make a mode chart: they add cutoff_ghz (299.793 / cutoff_mm) and\n"
         "degenerate, the mode of the other family with the same eigenvalue (TE0n with TM1n).\n"
         "options:\n" +
         OptionsHelp(kModesOptions);
}

// A required positive number option.
double PositiveOption(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> value = NumberOption(args, name);
  if (!value) throw UsageError("option '--" + std::string(name) + "' is missing");
  if (!(*value > 0.0)) {
    throw UsageError("option '--" + std::string(name) + "' must be above 0, not " + *args.Get(name));
  }
  return *value;
}

struct Waveguide {
  double diameterMm;
  double frequencyGhz;
};

struct ModeLine {
  const char* family;
  EigenRow row;
};

struct ChartOptions {
  bool propagatingOnly = false;
  bool sortByCutoff = false;
  bool Any() const { return propagatingOnly || sortByCutoff; }
};

// The wavelength step's constants: pi to ten digits and c = 299.793 mm GHz; the
// multiplication comes first, as in the wavelength step.
double CutoffMm(const Waveguide& g, double u) { return (3.141592654 * g.diameterMm) / u; }

// TE0n and TM1n share their eigenvalue (J'_0 = -J_1), so they share cutoff and guide
// wavelength: a degenerate pair.
std::string DegeneratePartner(const ModeLine& line) {
  const bool te = line.family[1] == 'E';
  if (te && line.row.m == 0) return "TM1" + std::to_string(line.row.n);
  if (!te && line.row.m == 1) return "TE0" + std::to_string(line.row.n);
  return "";
}

void WriteLine(std::ostream& out, const ModeLine& line, const std::optional<Waveguide>& guide,
               const ChartOptions& chart) {
  out << line.family << ',' << line.row.m << ',' << line.row.n << ',' << ShortNumberText(line.row.u);
  if (guide) {
    const double lambda = 299.793 / guide->frequencyGhz;
    const double cutoff = CutoffMm(*guide, line.row.u);
    out << ',' << ShortNumberText(cutoff) << ',';
    if (cutoff > lambda) {
      const double ratio = lambda / cutoff;
      out << ShortNumberText(lambda / std::sqrt(1.0 - ratio * ratio)) << ",yes";
    } else {
      out << (cutoff < lambda ? ",no" : ",yes");
    }
    if (chart.Any()) out << ',' << ShortNumberText(299.793 / cutoff) << ',' << DegeneratePartner(line);
  }
  out << '\n';
}

}  // namespace

int RunModesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<Waveguide> guide;
  ChartOptions chart;
  try {
    const ParsedArgs parsed = ParseArgs(args, kModesOptions);
    if (parsed.Has("help")) {
      out << ModesUsage();
      return kExitSuccess;
    }
    if (!parsed.Positional().empty()) throw UsageError("unexpected argument '" + parsed.Positional().front() + "'");
    if (parsed.Has("diameter") || parsed.Has("frequency")) {
      guide = Waveguide{PositiveOption(parsed, "diameter"), PositiveOption(parsed, "frequency")};
    }
    chart.propagatingOnly = parsed.Has("propagating");
    if (std::optional<std::string> sort = parsed.Get("sort")) {
      if (*sort != "cutoff") throw UsageError("option '--sort' takes only 'cutoff', not '" + *sort + "'");
      chart.sortByCutoff = true;
    }
    if (chart.Any() && !guide) throw UsageError("--propagating and --sort need --diameter and --frequency");
  } catch (const UsageError& e) {
    err << "tavora-calc modes: " << e.what() << "\n'tavora-calc modes --help' shows the options.\n";
    return kExitUsage;
  }

  std::vector<ModeLine> lines;
  for (const auto& [family, name] : {std::pair{ModeFamily::TE, "TE"}, std::pair{ModeFamily::TM, "TM"}}) {
    for (const EigenRow& row : EigenRows(family)) {
      if (chart.propagatingOnly && CutoffMm(*guide, row.u) < 299.793 / guide->frequencyGhz) continue;
      lines.push_back(ModeLine{name, row});
    }
  }
  // Falling cutoff wavelength is rising eigenvalue; a stable sort keeps TE before TM in a
  // degenerate pair.
  if (chart.sortByCutoff) {
    std::stable_sort(lines.begin(), lines.end(), [](const ModeLine& a, const ModeLine& b) { return a.row.u < b.row.u; });
  }
  out << "family,m,n,u" << (guide ? ",cutoff_mm,guide_mm,propagates" : "")
      << (chart.Any() ? ",cutoff_ghz,degenerate" : "") << '\n';
  for (const ModeLine& line : lines) WriteLine(out, line, guide, chart);
  out.flush();
  return out ? kExitSuccess : kExitFailure;
}

}  // namespace tavora::cli
