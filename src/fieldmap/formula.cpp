#include "fieldmap/formula.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <iterator>

namespace tavora {
namespace {

using fieldmap::Amplitude;
using fieldmap::Angular;
using fieldmap::Combination;
using fieldmap::FormulaRow;

// The colour of each position in a run: red, magenta, yellow, green, blue.
constexpr Rgb kPositionColour[5] = {{255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {0, 255, 0}, {0, 0, 255}};

struct GeneratorRow {
  const char* name;
  Component component;
  FormulaRow formula;
};

constexpr FormulaRow Transverse(Amplitude a, Angular t, Combination c) { return {a, t, c, false}; }
constexpr FormulaRow Longitudinal(Angular t, Combination c) { return {Amplitude::Z, t, c, true}; }

using enum Amplitude;
using enum Angular;
using enum Combination;

// The twenty generators, five per polarization in the order in which a run calls them.
// A TE map follows psi = J_m(x) cos(m phi) ("OTE") or -J_m(x) sin(m phi) ("XTE"), a TM map
// has EZ ~ sin(m phi) ("OTM") or cos(m phi) ("XTM"); the transverse rows are the terms of
// orders m - 1 and m + 1 with the signs that make them the curl or gradient of that pattern.
constexpr GeneratorRow kRows[20] = {
    {"CalcOteEx", Component::EX, Transverse(E, Sin, MinusT1MinusT2)},
    {"CalcOteEy", Component::EY, Transverse(E, Cos, T2MinusT1)},
    {"CalcOteHx", Component::HX, Transverse(H, Cos, T1MinusT2)},
    {"CalcOteHy", Component::HY, Transverse(H, Sin, MinusT1MinusT2)},
    {"CalcOteHz", Component::HZ, Longitudinal(Cos, Product)},

    {"CalcOtmEx", Component::EX, Transverse(E, Sin, T1MinusT2)},
    {"CalcOtmEy", Component::EY, Transverse(E, Cos, T1PlusT2)},
    {"CalcOtmEz", Component::EZ, Longitudinal(Sin, Product)},
    {"CalcOtmHx", Component::HX, Transverse(H, Cos, MinusT1MinusT2)},
    {"CalcOtmHy", Component::HY, Transverse(H, Sin, T1MinusT2)},

    {"CalcXteEx", Component::EX, Transverse(E, Cos, MinusT1MinusT2)},
    {"CalcXteEy", Component::EY, Transverse(E, Sin, T1MinusT2)},
    {"CalcXteHx", Component::HX, Transverse(H, Sin, T2MinusT1)},
    {"CalcXteHy", Component::HY, Transverse(H, Cos, MinusT1MinusT2)},
    {"CalcXteHz", Component::HZ, Longitudinal(Sin, MinusProduct)},

    {"CalcXtmEx", Component::EX, Transverse(E, Cos, T1MinusT2)},
    {"CalcXtmEy", Component::EY, Transverse(E, Sin, MinusT1MinusT2)},
    {"CalcXtmEz", Component::EZ, Longitudinal(Cos, Product)},
    {"CalcXtmHx", Component::HX, Transverse(H, Sin, T1PlusT2)},
    {"CalcXtmHy", Component::HY, Transverse(H, Cos, T1MinusT2)},
};

constexpr std::array<GeneratorSpec, 20> kSpecs = [] {
  std::array<GeneratorSpec, 20> generators{};
  for (std::size_t k = 0; k < generators.size(); ++k) {
    generators[k] =
        GeneratorSpec{kRows[k].name, kRows[k].component, kPositionColour[k % 5], static_cast<std::uint8_t>(k)};
  }
  return generators;
}();

}  // namespace

std::string_view ComponentCode(Component c) {
  switch (c) {
    case Component::EX:
      return "EX";
    case Component::EY:
      return "EY";
    case Component::EZ:
      return "EZ";
    case Component::HX:
      return "HX";
    case Component::HY:
      return "HY";
    case Component::HZ:
      return "HZ";
  }
  return "";
}

std::span<const GeneratorSpec> GeneratorsOf(std::string_view polarization) {
  // The table holds the polarizations' generators in blocks of five, in the codes' order.
  static_assert(kSpecs.size() == 5 * kPolarizations.size());
  const std::optional<std::size_t> p = PolarizationIndex(polarization);
  if (!p) return {};
  return std::span<const GeneratorSpec>(kSpecs).subspan(5 * *p, 5);
}

namespace fieldmap {

const FormulaRow& FormulaOf(const GeneratorSpec& g) {
  // By the row the generator names, so that a copy of a generator finds its formula too.
  assert(g.row < std::size(kRows));
  return kRows[g.row].formula;
}

ModeFamily FamilyOf(std::string_view polarization) {
  const std::optional<std::size_t> p = PolarizationIndex(polarization);
  return p ? kPolarizations[*p].family : ModeFamily::TE;
}

ModeConstants TeModeConstants(double m, double u, double diameterMm, double k0, double jmU) {
  ModeConstants k;
  const double d = diameterMm;
  k.k0 = k0;
  k.q = PropagationRatio(u, d, k0);
  const double c = m == 0.0 ? kOneOverPi : kTwoOverPi;
  k.c = ((1.0 / k.q) / jmU) * std::sqrt(c / (u * u - m * m));
  k.s = std::sqrt((k.q * kImpedanceFactor) * kPi);
  k.ae = ((k.c * u) * k.s) / d;
  k.ah = (((k.c * (k.q * k.q)) * u) / k.s) / d;
  k.az = ((((k.c * u) * u) * k.q) * 4.0) / (((d * d) * k0) * k.s);
  return k;
}

ModeConstants TmModeConstants(double m, double u, double diameterMm, double k0, double jmU, double jm1U) {
  ModeConstants k;
  const double d = diameterMm;
  k.k0 = k0;
  k.q = PropagationRatio(u, d, k0);
  if (m == 0.0) {
    k.c = -std::sqrt(kOneOverPi) / (u * jm1U);
  } else {
    const double derivative = (m * jmU) / u - jm1U;  // J_m'(u) by the recurrence
    k.c = std::sqrt(kTwoOverPi) / (u * derivative);
  }
  k.s = std::sqrt(kPi * (kImpedanceFactor * k.q));
  k.ae = ((k.c * u) * k.s) / d;
  k.ah = ((k.c * u) / k.s) / d;
  k.az = ((((k.c * u) * u) * k.s) * 4.0) / (((d * d) * k.q) * k0);
  return k;
}

}  // namespace fieldmap
}  // namespace tavora
