#pragma once
// The physical and numeric constants of the program, each with the reason it is the value
// it is. They are part of the arithmetic that gives the field files, the wavelength labels
// and the mode chart, which must come out the same to the last bit on every build: do not
// "correct" them to more digits or a newer value of the speed of light.

namespace tavora {

// Pi as the program's decimal of ten significant digits, never the full double-precision
// value: every angle, mode constant and cutoff wavelength is computed with this number.
inline constexpr double kPi = 3.141592654;
// Half and twice pi as their own ten-digit decimals, not as kPi / 2 and 2 * kPi (those would
// be other doubles).
inline constexpr double kHalfPi = 1.570796327;
inline constexpr double kTwoPi = 6.283185308;
// 1/pi and 2/pi of the mode normalisation: the doubles of 1 / 3.141592654 and 2 / 3.141592654.
inline constexpr double kOneOverPi = 1.0 / kPi;  // 0.31830988614222805
inline constexpr double kTwoOverPi = 2.0 / kPi;  // 0.6366197722844561

// Two speeds of light, each where it has always been used:
// - the wavelength step (cutoff and guide wavelengths, the cut-off decision) and the mode
//   chart take 299.793 mm GHz, so that lambda = 299.793 / f in mm with f in GHz;
// - the free-space wave number of the field maps takes the exact SI value in mm per ns,
//   k0 = 2 pi f / 299.792458 in rad/mm with f in GHz.
// A mode within 3 parts in a million of cutoff may therefore pass the one and fail the other.
inline constexpr double kLightSpeedMmGHz = 299.793;
inline constexpr double kLightSpeedMmPerNs = 299.792458;

// The free-space wave impedance is 120 pi ohms: this factor times kPi.
inline constexpr double kImpedanceFactor = 120.0;

// The full double-precision pi, for what only reports a value and reaches no file's numbers
// (the phase of a kept run in degrees).
inline constexpr double kExactPi = 3.14159265358979323846;

}  // namespace tavora
