#pragma once
// Text colours that carry a meaning (a gateway not found, one outside its network) must
// stay readable on whatever background the desktop's theme gives, light or dark.

#include <wx/colour.h>

namespace kelmot {

namespace ReadableColour {

/// The least contrast ratio text must keep against its background (WCAG AA, body text).
constexpr double MinimumContrast = 4.5;

/// The relative luminance of `colour` (0 black to 1 white), from its sRGB components.
double luminance(const wxColour& colour);

/// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(const wxColour& first, const wxColour& second);

/// `wanted` when it already keeps `minimum` against `background`; otherwise `wanted`
/// mixed towards black on a light background or towards white on a dark one, in small
/// steps, until it does, so a red stays a red and an orange an orange.
wxColour on(const wxColour& background, const wxColour& wanted, double minimum = MinimumContrast);

} // namespace ReadableColour
} // namespace kelmot
