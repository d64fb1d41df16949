#pragma once
// The twenty field-map generators of the circular waveguide and the inputs of one run.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/rgb.h"

namespace tavora {

enum class Component { EX, EY, EZ, HX, HY, HZ };

// "EX" .. "HZ"; its lower-case form is the field file's extension.
std::string_view ComponentCode(Component c);

// One generator: a row of the generator table.
struct GeneratorSpec {
  const char* name;     // "CalcOteEx"
  Component component;  // EX .. HZ
  Rgb colour;           // the progress colour of its position in the run
  std::uint8_t row;     // its row among the twenty, 0 .. 19, which holds its point formula
};

// The five generators of a polarization code ("OTE", "OTM", "XTE", "XTM") in the order in
// which they run; empty for any other text.
std::span<const GeneratorSpec> GeneratorsOf(std::string_view polarization);

// The inputs of one run, as the calculation command has gathered them just before the
// generators start.
struct FieldRunInputs {
  std::string polarization;  // one of the four codes
  double m = 0;              // AzimuthalModeNumber
  double n = 0;              // RadialModeNumber, only written to the trailer
  double u = 0;              // the lenient number of the eigenvalue box
  double diameterMm = 0;     // RealWGDiameter, D
  double frequencyGHz = 0;   // Frequency, f
  double radius = 0;         // WGRadius, R, in grid cells
  double centerX = 0;        // WGCenterX, Cx
  double centerY = 0;        // WGCenterY, Cy
  double screenSize = 0;     // the lenient number of the grid-size box (header; N from it)
  double phaseCos = 0;       // PhaseCos
  double phaseSin = 0;       // PhaseSin
  std::string fileNameText;  // the text of the File Name box ("ote11.pfc")
};

}  // namespace tavora
