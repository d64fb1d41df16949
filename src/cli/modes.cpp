#include "cli/modes.h"

#include <optional>
#include <vector>

#include "cli/args.h"
#include "common/numtext.h"
#include "modemath/eigenvalue.h"
#include "modemath/modechart.h"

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

struct ChartOptions {
  bool propagatingOnly = false;
  bool sortByCutoff = false;
  bool Any() const { return propagatingOnly || sortByCutoff; }
};

void WriteRow(std::ostream& out, ModeFamily family, const EigenRow& row) {
  out << ModeFamilyName(family) << ',' << row.m << ',' << row.n << ',' << ShortNumberText(row.u);
}

void WriteEntry(std::ostream& out, const ModeChartEntry& entry, const ChartOptions& chart) {
  WriteRow(out, entry.family, entry.row);
  out << ',' << ShortNumberText(entry.cutoffMm) << ',' << (entry.guideMm ? ShortNumberText(*entry.guideMm) : "") << ','
      << (entry.propagates ? "yes" : "no");
  if (chart.Any()) out << ',' << ShortNumberText(entry.cutoffGhz) << ',' << entry.degenerate;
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

  out << "family,m,n,u" << (guide ? ",cutoff_mm,guide_mm,propagates" : "")
      << (chart.Any() ? ",cutoff_ghz,degenerate" : "") << '\n';
  if (guide) {
    const ModeChartOrder order = chart.sortByCutoff ? ModeChartOrder::FallingCutoff : ModeChartOrder::Table;
    for (const ModeChartEntry& entry :
         ModeChart(guide->diameterMm, guide->frequencyGhz, chart.propagatingOnly, order)) {
      WriteEntry(out, entry, chart);
    }
  } else {
    for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
      for (const EigenRow& row : EigenRows(family)) {
        WriteRow(out, family, row);
        out << '\n';
      }
    }
  }
  out.flush();
  return out ? kExitSuccess : kExitFailure;
}

}  // namespace tavora::cli
