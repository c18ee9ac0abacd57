/*
 * Declares Puma-C as the Puma driver with its own channel ranges lookup.
 */
#pragma once

#include "drv/drv_kvr_puma.h"

// Puma-C.
class drv_kvr_puma_c_t : public drv_kvr_puma_t {
public:
    using drv_kvr_puma_t::drv_kvr_puma_t;

protected:
    const drv_channel_ranges_t& ranges_of(plib_ch_t ch) override;
};
