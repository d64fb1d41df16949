#pragma once
// The parameter-file items and the boxes of the window they come from, for the model's
// calculation and its file commands.

#include "app/mainform.h"
#include "paramfile/paramfile.h"

namespace tavora::app_detail {

// The box and the parameter-set member of each parameter-file item, in file order: the
// order in which the calculation and the saves gather the boxes, and Open fills them.
struct BoxItem {
  Control box;
  ParameterItem item;
  Value ParameterSet::*member;
};
inline constexpr BoxItem kBoxItems[kItemCount] = {
    {Control::txtSubName, kSubName, &ParameterSet::SubName},
    {Control::lblPolarizationResult, kPolarization, &ParameterSet::Polarization},
    {Control::txtAzimuthalModeNumber, kAzimuthalModeNumber, &ParameterSet::AzimuthalModeNumber},
    {Control::txtRadialModeNumber, kRadialModeNumber, &ParameterSet::RadialModeNumber},
    {Control::txtEigenValueUmn, kEigenValueUmn, &ParameterSet::EigenValueUmn},
    {Control::txtWGRadius, kWGRadius, &ParameterSet::WGRadius},
    {Control::txtRealWGDiameter, kRealWGDiameter, &ParameterSet::RealWGDiameter},
    {Control::txtFrequency, kFrequency, &ParameterSet::Frequency},
    {Control::txtScreenSize, kScreenSize, &ParameterSet::ScreenSize},
    {Control::txtWGCenterX, kWGCenterX, &ParameterSet::WGCenterX},
    {Control::txtWGCenterY, kWGCenterY, &ParameterSet::WGCenterY},
    {Control::txtPhase, kPhase, &ParameterSet::Phase},
    {Control::txtDistance, kDistance, &ParameterSet::Distance},
};

// The boxes of the parameter-file items, named in messages as the window labels them.
inline constexpr const char* kItemBoxNames[kItemCount] = {
    "Sub Name",         "Polarization", "Azimuthal Mode Number", "Radial Mode Number", "Eigen Value Umn", "WG Radius",
    "Real WG Diameter", "Frequency",    "Screen Size",           "WG Center X",        "WG Center Y",     "Phase",
    "Distance",
};

}  // namespace tavora::app_detail
