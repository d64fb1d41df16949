/*
 * Turns the command line of the mode listing into CSV rows, one per mode. RunModesCommand parses
 * the words, checks how the options combine and fills two values, an optional Waveguide and a
 * ChartOptions, which decide the columns and rows from then on. With a guide, the rows come from
 * ModeChart and go through WriteEntry; without one, they come straight from the eigenvalue tables
 * through WriteRow. The option checks come before the header is written, so arguments they refuse
 * leave no partial table on the output. The header and the row writers test the same ChartOptions
 * conditions and have to stay in step.
 */
#include "cli/modes.h"

#include <optional>
#include <vector>

#include "cli/args.h"
#include "common/numtext.h"
#include "modemath/eigenvalue.h"
#include "modemath/modechart.h"
#include "modemath/widetable.h"

namespace tavora::cli {
namespace {

// Both the parser and the help text read this table, while RunModesCommand looks options up by
// these exact names, so a renamed entry must be renamed there too.
constexpr OptionSpec kModesOptions[] = {
    {"diameter", true, "MM", "waveguide diameter in mm (with --frequency)"},
    {"frequency", true, "GHZ", "frequency in GHz (with --diameter)"},
    {"propagating", false, "", "only the modes that propagate (needs --diameter and --frequency)"},
    {"sort", true, "cutoff", "sort by falling cutoff wavelength (needs --diameter and --frequency)"},
    {"all", false, "", "every mode with u below 100 (the wide table), with a builtin column"},
    {"conductivity", true, "S_PER_M",
     "wall conductivity for attenuation_db_m (default 5.8e7, annealed copper; needs a guide)"},
    {"help", false, "", "show this text"},
};

std::string ModesUsage() {
  return "usage: tavora-calc modes [--diameter MM --frequency GHZ [--propagating] [--sort cutoff]]\n"
         "       tavora-calc modes [--all] [--diameter MM --frequency GHZ [--conductivity S_PER_M] ...]\n"
         "Lists the built-in eigenvalue table as CSV: family,m,n,u (TE rows, then TM rows).\n"
         "--all lists the wide table instead, every zero of J'_m (TE) and J_m (TM) below 100, and adds\n"
         "builtin (yes when the built-in table of zeros below 50 holds the mode, which the eigenvalue\n"
         "box looks up; the others are typed by 'calc --eigen=auto').\n"
         "With a diameter and a frequency it adds cutoff_mm,guide_mm,propagates; a mode exactly at\n"
         "cutoff counts as propagating (the calculation still runs) and has no guide wavelength.\n"
         "--propagating and --sort make a mode chart: they add cutoff_ghz (299.793 / cutoff_mm) and\n"
         "degenerate, the mode of the other family with the same eigenvalue (TE0n with TM1n).\n"
         "With a guide, --all or --conductivity add, for each propagating mode, attenuation_db_m, the\n"
         "wall's conductor loss in dB/m, and brillouin_deg = asin(lambda / lambda_c) in degrees, and for\n"
         "every mode caustic_mm = (D / 2) m / u. They use exact SI constants (c = 299792458 m/s,\n"
         "mu0 = 1.25663706212e-6 H/m); the wavelength columns keep 299.793 mm GHz.\n"
         "options:\n" +
         OptionsHelp(kModesOptions);
}

// A required positive number option.
double PositiveOption(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> value = NumberOption(args, name);
  if (!value) throw UsageError("option '--" + std::string(name) + "' is missing");
  // Written as a negated comparison so that a NaN would be refused as well; a plain "<= 0" test
  // would let it pass.
  if (!(*value > 0.0)) {
    // The message quotes the text as typed; Get has a value here because NumberOption found one.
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
  bool all = false;                    // the wide table and its builtin column
  // Optional because giving the option is itself a choice: even the default value, typed out,
  // turns on the Physics columns.
  std::optional<double> conductivity;  // given by --conductivity
  // Either option alone brings both cutoff_ghz and degenerate, and RunModesCommand refuses both
  // options without a guide.
  bool Any() const { return propagatingOnly || sortByCutoff; }
  // The wall loss, caustic and Brillouin columns, with a guide.
  bool Physics() const { return all || conductivity.has_value(); }
};

// An empty field for a figure that does not apply (below cutoff).
std::string OptionalText(const std::optional<double>& value) { return value ? ShortNumberText(*value) : ""; }

// Leaves the line open so that callers can append their columns and the newline.
void WriteRow(std::ostream& out, ModeFamily family, const EigenRow& row) {
  out << ModeFamilyName(family) << ',' << row.m << ',' << row.n << ',' << ShortNumberText(row.u);
}

// Called only with a guide, so Physics() alone decides here where the header also tests for the
// guide. With --all and --sort a line has 4 + 3 + 2 + 3 + 1 = 13 fields; a missing figure still
// gets its comma, which keeps the count.
void WriteEntry(std::ostream& out, const ModeChartEntry& entry, const ChartOptions& chart) {
  WriteRow(out, entry.family, entry.row);
  out << ',' << ShortNumberText(entry.cutoffMm) << ',' << (entry.guideMm ? ShortNumberText(*entry.guideMm) : "") << ','
      << (entry.propagates ? "yes" : "no");
  if (chart.Any()) out << ',' << ShortNumberText(entry.cutoffGhz) << ',' << entry.degenerate;
  if (chart.Physics()) {
    out << ',' << OptionalText(entry.attenuationDbPerM) << ',' << ShortNumberText(entry.causticMm) << ','
        << OptionalText(entry.brillouinDeg);
  }
  if (chart.all) out << ',' << (entry.builtIn ? "yes" : "no");
  out << '\n';
}

}  // namespace

int RunModesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return ReportingUsageErrors("modes", err, [&]() -> int {
    std::optional<Waveguide> guide;
    ChartOptions chart;
    const ParsedArgs parsed = ParseArgs(args, kModesOptions);
    if (parsed.Has("help")) {
      out << ModesUsage();
      return kExitSuccess;
    }
    if (!parsed.Positional().empty()) throw UsageError("unexpected argument '" + parsed.Positional().front() + "'");
    // Either option leads here and both are then required. Braced initializers are evaluated left
    // to right, so --frequency alone is reported as a missing --diameter.
    if (parsed.Has("diameter") || parsed.Has("frequency")) {
      guide = Waveguide{PositiveOption(parsed, "diameter"), PositiveOption(parsed, "frequency")};
    }
    chart.propagatingOnly = parsed.Has("propagating");
    if (std::optional<std::string> sort = parsed.Get("sort")) {
      if (*sort != "cutoff") throw UsageError("option '--sort' takes only 'cutoff', not '" + *sort + "'");
      chart.sortByCutoff = true;
    }
    if (chart.Any() && !guide) throw UsageError("--propagating and --sort need --diameter and --frequency");
    chart.all = parsed.Has("all");
    if (parsed.Has("conductivity")) {
      // Tested before the value is read, so a missing guide is reported ahead of a bad number.
      if (!guide) throw UsageError("--conductivity needs --diameter and --frequency");
      chart.conductivity = PositiveOption(parsed, "conductivity");
    }

    // --all without a guide gives five columns, family,m,n,u,builtin, since the loss columns need
    // a guide.
    out << "family,m,n,u" << (guide ? ",cutoff_mm,guide_mm,propagates" : "")
        << (chart.Any() ? ",cutoff_ghz,degenerate" : "")
        << (guide && chart.Physics() ? ",attenuation_db_m,caustic_mm,brillouin_deg" : "")
        << (chart.all ? ",builtin" : "") << '\n';
    if (guide) {
      const ModeChartOrder order = chart.sortByCutoff ? ModeChartOrder::FallingCutoff : ModeChartOrder::Table;
      ModeChartOptions options;
      options.table = chart.all ? ModeChartTable::Wide : ModeChartTable::BuiltIn;
      // Set only when given; otherwise the default in ModeChartOptions stands.
      if (chart.conductivity) options.conductivitySPerM = *chart.conductivity;
      for (const ModeChartEntry& entry :
           ModeChart(guide->diameterMm, guide->frequencyGhz, chart.propagatingOnly, order, options)) {
        WriteEntry(out, entry, chart);
      }
    } else {
      for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
        for (const EigenRow& row : chart.all ? WideEigenRows(family) : EigenRows(family)) {
          WriteRow(out, family, row);
          if (chart.all) out << ',' << (InBuiltInTable(family, row.m, row.n) ? "yes" : "no");
          out << '\n';
        }
      }
    }
    // Flushing first lets a write error held back by buffering show in the stream state, so a
    // table that was cut short returns failure.
    out.flush();
    return out ? kExitSuccess : kExitFailure;
  });
}

}  // namespace tavora::cli
