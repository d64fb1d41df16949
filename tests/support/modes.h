#pragma once
// A mode as a user enters it into the window: the polarization to pick and the text of every
// box, in the order the tests type them. (A field run's inputs, without the window, come from
// GuideFillingInputs in fieldruns.h.)

#include <string>
#include <utility>
#include <vector>

#include "app/mainform.h"

namespace tavora::testing {

// By default the fundamental mode TE11 in a guide of 20 mm at 10 GHz on a grid of 16, the
// guide's circle filling it, lagging 30 degrees at 10 mm; change a field for another run,
// e.g. ModeBoxes{.frequency = "5"} for the same mode cut off.
struct ModeBoxes {
  std::string polarization = "OTE";  // picked from the list, not typed
  std::string m = "1";
  std::string n = "1";
  std::string subName = "Test";
  std::string frequency = "10";
  std::string diameter = "20";
  std::string screenSize = "16";
  std::string radius = "7.5";
  std::string centerX = "7.5";
  std::string centerY = "7.5";
  std::string phase = "30";
  std::string distance = "10";

  // The boxes with their texts, in typing order.
  std::vector<std::pair<Control, std::string>> Texts() const {
    return {{Control::txtAzimuthalModeNumber, m},   {Control::txtRadialModeNumber, n},
            {Control::txtSubName, subName},         {Control::txtFrequency, frequency},
            {Control::txtRealWGDiameter, diameter}, {Control::txtScreenSize, screenSize},
            {Control::txtWGRadius, radius},         {Control::txtWGCenterX, centerX},
            {Control::txtWGCenterY, centerY},       {Control::txtPhase, phase},
            {Control::txtDistance, distance}};
  }
};

// TE11 as the help's example of a parameter file has it: a grid of 64 that the guide fills,
// no phase lag and no distance.
inline ModeBoxes Te11Example() {
  ModeBoxes b;
  b.screenSize = "64";
  b.radius = b.centerX = b.centerY = "31.5";
  b.phase = b.distance = "0";
  return b;
}

}  // namespace tavora::testing
