#pragma once
// The run's maps turned by phase factors, from the values kept, with no new computation: the
// phase series (a .pvd of K frames ote11.phase000.vti ... that ParaView plays as the field
// oscillating in time) and the volume (one .vti of depth K, ote11.volume.vti, that shows the
// field along the guide, a rotating mode's helix as iso-surfaces).
//
// - Frame k of K is the run's maps times e^{j theta_k}, theta_k = 360 k / K degrees: the field
//   a time theta_k / omega later. Its timestep in the .pvd is theta_k in degrees.
// - Slice k of the volume lies at z_k = k LENGTH / (K - 1) mm downstream (the power flows
//   towards +z, the wave goes as e^{j(omega t - beta z)}) and holds the maps times
//   e^{-j beta z_k}: the field a run with Distance = -z_k writes (Distance d gives the plane
//   z = -d, see the README's phase convention). beta = 2 pi / guide wavelength, from the run's
//   D, f and u as the window works it out.
//
// Each value is the product in double rounded as a field file's number reads back
// (fieldrecord/vtilayout.h: Turned): frame 0 and slice 0 hold the run's own values; the
// others equal a run at that phase or distance to within a unit of the field file's seventh
// digit, since the run multiplies its unrounded values by its phase factor and the export the
// rounded ones it kept.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fieldrecord/exportformats.h"
#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

// The most frames and slices, and the bounds of LENGTH (mm), that --phases and --volume take.
inline constexpr int kMaxPhaseFrames = 1000;  // the frames' three digits
inline constexpr int kMaxVolumeSlices = 4096;

// The propagation constant of the run's mode in rad/mm (0 at cutoff).
double RunBetaPerMm(const FieldRunInputs& in);

// The phase factor of frame k of K, and of the volume's slice k.
std::complex<double> FrameTurn(int k, int frames);
std::complex<double> SliceTurn(const FieldRunInputs& in, VolumeExport volume, int k);

// The parts of frame k of K (a .vti), of the .pvd that lists the frames, and of the volume.
std::vector<ExportPart> PhaseFrameParts(const FieldRunRecord& record, std::span<const Component> components, int k,
                                        int frames);
std::vector<ExportPart> PvdParts(const FieldRunRecord& record, int frames);
std::vector<ExportPart> VolumeParts(const FieldRunRecord& record, std::span<const Component> components,
                                    VolumeExport volume);

// The most bytes the frames and their .pvd take, and the volume.
std::uint64_t PhaseSeriesBytes(std::uint64_t points, std::uint64_t components, int frames);
std::uint64_t VolumeBytes(std::uint64_t points, std::uint64_t components, VolumeExport volume);

// The .pvd's text, for the tests.
std::string PvdContent(const FieldRunRecord& record, int frames);

}  // namespace tavora
