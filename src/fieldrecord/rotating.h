#pragma once
// Rotating modes. A mode with m >= 1 has two standing angular variants of the same family,
// O and X (OTE / XTE, OTM / XTM); with the time factor e^{j omega t} their sums
//
//   co      = (O + j X) / sqrt(2) ~ e^{-j m phi}: e^{j(omega t - m phi)}, the pattern turns
//             towards +phi (from +x towards +y, anticlockwise in the preview, seen looking
//             down the axis from +z), the sense of an electron's gyration in a magnetic
//             field along +z;
//   counter = (O - j X) / sqrt(2) ~ e^{+j m phi}: the pattern turns towards -phi;
//
// are rotating modes of unit power (O and X are each of unit power and orthogonal). The
// longitudinal components show it plainly: HZ (TE) and EZ (TM) of the co-rotating mode are
// J_m(u r / a) e^{-j m phi} times a constant, so their phase falls by m dphi from the angle
// phi to phi + dphi; those of the counter-rotating one rise by m dphi.

#include <filesystem>
#include <optional>
#include <string>

#include "fieldrecord/fieldrecord.h"

namespace tavora {

enum class Rotation { Co, Counter };

// "co" or "counter": the word of the --rotating option and of the file names (ote226.co.vti).
const char* RotationName(Rotation r);
std::optional<Rotation> ParseRotation(std::string_view text);

// The polarization code of the other angular variant of the same family ("OTE" -> "XTE").
std::string OtherVariant(std::string_view polarization);

// The rotating mode from the records of the two variants of one run (same grid, same inputs
// but the polarization): (O +- j X) / sqrt(2) per component, in double, then rounded to
// single precision as the records hold their values. Its inputs are those of `picked` with
// the File Name text "ote226.pfc" -> "ote226.co.pfc", so that its exports and preview take the
// names ote226.co.vti, ote226.co.ex.npy, ote226.co.png. Nothing when the records do not match.
std::optional<FieldRunRecord> RotatingRecord(const FieldRunRecord& picked, const FieldRunRecord& other, Rotation r);

// Computes the other variant of `in` and records it, without writing any file
// (ComputeFieldValues): the field files of `in` are not touched. False with a message on
// failure.
bool RecordOtherVariant(const FieldRunInputs& in, unsigned threads, FieldRunRecord& record, std::string& error);

}  // namespace tavora
