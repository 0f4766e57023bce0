/*
 * Computes sRGB relative luminance and contrast ratios, and on() uses them to fix a text colour.
 * It keeps the wanted colour when it already contrasts enough, otherwise blends it towards black
 * or white in twenty equal steps.
 */
#include "ui/ReadableColour.h"

#include <algorithm>
#include <cmath>

#include <wx/gdicmn.h>

namespace kelmot {

namespace ReadableColour {

namespace {

// Undoes the sRGB transfer curve, so 0 maps to 0 and 255 to 1, with a straight segment below
// 0.04045 of full scale.
double linear(unsigned char component) {
    const double value = component / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

unsigned char mixed(unsigned char from, unsigned char to, double share) {
    // Rounds a straight-line blend: from 200 towards 0 at share 0.25 gives 200 - 50 = 150.
    return static_cast<unsigned char>(std::lround(from + (to - from) * share));
}

} // namespace

double luminance(const wxColour& colour) {
    return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) +
           0.0722 * linear(colour.Blue());
}

double contrast(const wxColour& first, const wxColour& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    // The 0.05 on both sides keeps black from dividing by zero: white against black gives 1.05 /
    // 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

wxColour on(const wxColour& background, const wxColour& wanted, double minimum) {
    if (contrast(wanted, background) >= minimum) return wanted;
    // Whichever end lies further from the background can always reach the ratio (black
    // and white keep at least 4.58 against any colour).
    const unsigned char end =
        contrast(*wxBLACK, background) >= contrast(*wxWHITE, background) ? 0 : 255;
    wxColour mix = wanted;
    // Share rises by 0.05 per step, and step 20 is the end colour itself, so the loop ends on
    // black or white at the latest.
    for (int step = 1; step <= 20; ++step) {
        const double share = step / 20.0;
        mix = wxColour(mixed(wanted.Red(), end, share), mixed(wanted.Green(), end, share),
                       mixed(wanted.Blue(), end, share));
        if (contrast(mix, background) >= minimum) break;
    }
    return mix;
}

} // namespace ReadableColour
} // namespace kelmot
