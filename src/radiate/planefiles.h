#pragma once
// The files of the radiated field: a plane as a VTK ImageData file (.vti, EX, EY, EZ as Float32
// pairs of real and imaginary part, x running fastest, raw appended with UInt64 headers, the
// plane at height z) or as NumPy files (NAME.ex.npy, .ey.npy, .ez.npy: complex64 [i, j], i
// along x), and the far-field pattern as CSV. Each file is written whole or not at all
// (common/atomicfile.h). The .vti and the .npy files read back into tavora-calc decompose and
// radiate (fieldrecord/vtiread.h, npyread.h): a plane can be propagated on or decomposed.

#include <filesystem>
#include <optional>
#include <string>

#include "common/failure.h"
#include "radiate/farfield.h"
#include "radiate/nearfield.h"

namespace tavora::radiate {

// base + ".vti"; a failure names the file.
std::optional<Failure> WritePlaneVti(const FieldPlane& plane, const std::filesystem::path& file);
// base + ".ex.npy", ".ey.npy", ".ez.npy".
std::optional<Failure> WritePlaneNpy(const FieldPlane& plane, const std::filesystem::path& base);

// The far-field table: comment lines ("# ...": the model, the frequency, the radiated power,
// the peak directivity and the units), then
//   theta_deg,phi_deg,re_e_theta_v,im_e_theta_v,re_e_phi_v,im_e_phi_v,directivity_dbi
std::string FarFieldCsv(const FarFieldPattern& pattern);
std::optional<Failure> WriteText(const std::string& text, const std::filesystem::path& file);

}  // namespace tavora::radiate
