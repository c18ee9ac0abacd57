/*
 * Clamps Wave values into a closed range, and clamps counts into a uint32.
 */
#include "cfg/cfg_wave_settings.h"

#include <cmath>
#include <limits>

double cfg_wave_clamp(double value, const cfg_wave_range_t& range)
{
    // NaN fails every comparison, so it is tested first and sent to the lower bound.
    if (std::isnan(value) || value <= range.first) {
        return range.first;
    }
    if (value >= range.second) {
        return range.second;
    }
    return value;
}

std::uint32_t cfg_wave_clamp_count(double value, const cfg_wave_range_t& range)
{
    // Example: 12.7 within [0, 100] gives 12; the upper test keeps the cast defined.
    const double clamped = cfg_wave_clamp(value, range);
    if (!(clamped > 0)) {
        return 0;
    }
    constexpr double max = std::numeric_limits<std::uint32_t>::max();
    return clamped >= max ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(clamped);
}
