/*
 * Maps a cutoff to a travel from 0 to 1 by square root: a quarter of the span gives 0.5.
 */
#include "lv2/ports.h"

#include <cmath>

float QV_lv2_travel_of_cutoff(float cutoff, float mn, float mx)
{
    const double span = static_cast<double>(mx) - mn;
    // The negated tests also send NaN to 0.
    if (!(span > 0.0) || !(cutoff > mn)) return 0.0f;
    if (cutoff >= mx) return 1.0f;
    return static_cast<float>(std::sqrt((static_cast<double>(cutoff) - mn) / span));
}
