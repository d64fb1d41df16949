#include "app/modefilter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "common/numtext.h"

namespace tavora {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool Joins(char c) { return c == '<' || c == '>' || c == '=' || c == ',' || c == '-'; }

// The terms of the text: blanks around an operator, a comma or a dash belong to the term
// they are in, and a unit standing alone ("100-170 GHz") belongs to the term before it.
std::vector<std::string> Terms(const std::string& text) {
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Blank(text[i])) {
      std::size_t next = i;
      while (next < text.size() && Blank(text[next])) ++next;
      const bool beforeJoin = next < text.size() && Joins(text[next]);
      const bool afterJoin = !joined.empty() && Joins(joined.back());
      if (!beforeJoin && !afterJoin) joined += ' ';
      i = next - 1;
      continue;
    }
    joined += text[i];
  }
  std::vector<std::string> terms;
  std::size_t start = 0;
  while (start < joined.size()) {
    std::size_t end = joined.find(' ', start);
    if (end == std::string::npos) end = joined.size();
    std::string term = joined.substr(start, end - start);
    if (!term.empty()) {
      if (term == "ghz" && !terms.empty()) {
        terms.back() += term;
      } else {
        terms.push_back(term);
      }
    }
    start = end + 1;
  }
  return terms;
}

// A number of the term, for a bound: a strict number that is finite.
std::optional<double> Number(std::string_view text) {
  const std::optional<double> v = StrictNumber(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// A mode number: a whole number from 0.
std::optional<double> Whole(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return Number(text);
}

// "<60", "<=60", ">60", ">=60", "=60", "40-60", on the part of the term after its key.
std::optional<FilterBound> Bound(std::string_view rest) {
  FilterBound b;
  const auto take = [&](std::string_view op) {
    if (rest.substr(0, op.size()) != op) return false;
    rest.remove_prefix(op.size());
    return true;
  };
  if (take("<=")) {
    if (const auto v = Number(rest)) return b.high = *v, b;
  } else if (take("<")) {
    if (const auto v = Number(rest)) return b.high = *v, b.highOpen = true, b;
  } else if (take(">=")) {
    if (const auto v = Number(rest)) return b.low = *v, b;
  } else if (take(">")) {
    if (const auto v = Number(rest)) return b.low = *v, b.lowOpen = true, b;
  } else if (take("=")) {
    if (const auto v = Number(rest)) return b.low = b.high = *v, b;
  } else if (const std::size_t dash = rest.find('-', 1); dash != std::string_view::npos) {
    const auto low = Number(rest.substr(0, dash));
    const auto high = Number(rest.substr(dash + 1));
    if (low && high) {
      b.low = std::min(*low, *high);
      b.high = std::max(*low, *high);
      return b;
    }
  }
  return std::nullopt;
}

// One term into the filter; false when it is none of the forms.
bool ReadTerm(std::string term, ModeFilter& filter) {
  // A family, alone or before the mode's numbers.
  if (term.size() >= 2 && term[0] == 't' && (term[1] == 'e' || term[1] == 'm')) {
    const ModeFamily family = term[1] == 'e' ? ModeFamily::TE : ModeFamily::TM;
    if (filter.family && *filter.family != family) {
      filter.u.Narrow({kInf, -kInf});  // TE and TM: no row is both
    }
    filter.family = family;
    term.erase(0, 2);
    if (term.empty()) return true;
    // "TE28" alone names m; "TE28," is m too, while the user types on.
    if (term.find(',') == std::string::npos) {
      const auto m = Whole(term);
      if (!m) return false;
      filter.m.Narrow({*m, *m});
      return true;
    }
  }
  if (const std::size_t comma = term.find(','); comma != std::string::npos) {
    const auto m = Whole(term.substr(0, comma));
    const std::string nText = term.substr(comma + 1);
    if (!m) return false;
    filter.m.Narrow({*m, *m});
    if (nText.empty()) return true;
    const auto n = Whole(nText);
    if (!n) return false;
    filter.n.Narrow({*n, *n});
    return true;
  }
  // A bound on a named number; the cutoff may carry its unit.
  struct Key {
    std::string_view name;
    FilterBound ModeFilter::*bound;
  };
  const Key keys[] = {
      {"fc", &ModeFilter::cutoffGhz}, {"u", &ModeFilter::u}, {"m", &ModeFilter::m}, {"n", &ModeFilter::n}};
  for (const Key& key : keys) {
    if (term.compare(0, key.name.size(), key.name) != 0) continue;
    std::string rest = term.substr(key.name.size());
    if (key.bound == &ModeFilter::cutoffGhz && rest.size() > 3 && rest.ends_with("ghz")) rest.resize(rest.size() - 3);
    const auto b = Bound(rest);
    if (!b) return false;
    (filter.*key.bound).Narrow(*b);
    return true;
  }
  // A bare range is one of the cutoff frequency, with or without its unit.
  if (term.size() > 3 && term.ends_with("ghz")) term.resize(term.size() - 3);
  if (term.find('-', 1) != std::string::npos) {
    const auto b = Bound(term);
    if (!b) return false;
    filter.cutoffGhz.Narrow(*b);
    return true;
  }
  return false;
}

// The optional numbers of a row compare as their limits at cutoff.
double Or(const std::optional<double>& v, double atCutoff) { return v ? *v : atCutoff; }

}  // namespace

void FilterBound::Narrow(const FilterBound& other) {
  if (other.low > low || (other.low == low && other.lowOpen)) {
    low = other.low;
    lowOpen = other.lowOpen;
  }
  if (other.high < high || (other.high == high && other.highOpen)) {
    high = other.high;
    highOpen = other.highOpen;
  }
}

bool ModeFilter::Accepts(const ModeChartEntry& e) const {
  if (family && e.family != *family) return false;
  return m.Holds(e.row.m) && n.Holds(e.row.n) && u.Holds(e.row.u) && cutoffGhz.Holds(e.cutoffGhz);
}

std::variant<ModeFilter, Failure> ParseModeFilter(std::string_view text) {
  ModeFilter filter;
  const std::string lower = Lower(text);
  for (const std::string& term : Terms(lower)) {
    if (!ReadTerm(term, filter)) {
      return InputFailure("Filter", "The filter cannot read \"" + term +
                                        "\": type a mode (TE28,8 or 28,8), a bound (u<60, m>=20, fc<170) or a "
                                        "cutoff range in GHz (100-170).");
    }
  }
  return filter;
}

bool ChartRowBefore(const ModeChartEntry& a, const ModeChartEntry& b, ChartColumn column) {
  switch (column) {
    case ChartColumn::Family:
      return a.family == ModeFamily::TE && b.family == ModeFamily::TM;
    case ChartColumn::M:
      return a.row.m < b.row.m;
    case ChartColumn::N:
      return a.row.n < b.row.n;
    case ChartColumn::U:
      return a.row.u < b.row.u;
    case ChartColumn::CutoffMm:
      return a.cutoffMm < b.cutoffMm;
    case ChartColumn::GuideMm:
      return Or(a.guideMm, kInf) < Or(b.guideMm, kInf);
    case ChartColumn::CutoffGhz:
      return a.cutoffGhz < b.cutoffGhz;
    case ChartColumn::Degenerate:
      if (a.degenerate.empty() != b.degenerate.empty()) return b.degenerate.empty();
      return a.degenerate < b.degenerate;
    case ChartColumn::AttenuationDbPerM:
      return Or(a.attenuationDbPerM, kInf) < Or(b.attenuationDbPerM, kInf);
    case ChartColumn::CausticMm:
      return a.causticMm < b.causticMm;
    case ChartColumn::BrillouinDeg:
      return Or(a.brillouinDeg, 90.0) < Or(b.brillouinDeg, 90.0);
    case ChartColumn::BuiltIn:
      return a.builtIn && !b.builtIn;
  }
  return false;
}

}  // namespace tavora
