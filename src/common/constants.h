#pragma once
// The physical and numeric constants of the program, each with the reason it is the value
// it is. They are part of the arithmetic that gives the field files, the wavelength labels
// and the mode chart, which must come out the same to the last bit on every build: do not
// "correct" them to more digits or a newer value of the speed of light.
//
// Two sets, each where it has always been used: the program's own (ten-digit pi, 299.793 mm GHz,
// 120 pi ohms) for the field maps, the wavelength step and the mode chart's wavelengths; and the
// full double-precision pi with exact SI values for the figures added beside them (the wall's
// loss, the caustic radius, the Brillouin angle, the mode content of a field, the phase of a
// kept run in degrees).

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

// The free-space wave impedance is 120 pi ohms: this factor times kPi in the field maps, times
// kFullPi in the mode fields that a field's mode content is measured against.
inline constexpr double kImpedanceFactor = 120.0;

// The full double-precision pi, for what reaches no field file's numbers: the guide's figures
// below, the mode content of a field, and the phase of a kept run in degrees.
inline constexpr double kFullPi = 3.14159265358979323846;

// Exact SI constants of the guide's figures (modemath/guidephysics.h: wall loss, caustic,
// Brillouin angle), computed plainly in double, never with kPi or kLightSpeedMmGHz:
//   c   = 299 792 458 m/s (exact)
//   mu0 = 1.25663706212e-6 H/m (CODATA 2018; 4 pi 1e-7 to 1 part in 1e10)
//   eta = mu0 c = 376.730313668 ohm, the free-space impedance
// With them the cutoff frequency is f_c = u c / (pi D), and f_c / f = lambda / lambda_c.
inline constexpr double kSiLightSpeed = 299792458.0;  // m/s
inline constexpr double kSiMu0 = 1.25663706212e-6;    // H/m
inline constexpr double kSiImpedance = kSiMu0 * kSiLightSpeed;

// Annealed copper (IACS), the default wall, in S/m.
inline constexpr double kAnnealedCopperSPerM = 5.8e7;

}  // namespace tavora
