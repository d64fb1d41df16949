#pragma once
// The far-field pattern as a polar plot in SVG (a text file any browser or drawing program
// opens; no Qt): the directivity in dBi of up to four phi cuts against theta, the axis up,
// theta growing to the right for the cut phi and to the left for the cut phi + 180 when the
// pattern holds it. Rings every 10 dB from the peak down to 40 dB below it, labelled in dBi;
// spokes every 15 degrees of theta. The title names the aperture model, the frequency and the
// peak directivity.

#include <string>

#include "radiate/farfield.h"

namespace tavora::radiate {

std::string PolarPlotSvg(const FarFieldPattern& pattern);

}  // namespace tavora::radiate
