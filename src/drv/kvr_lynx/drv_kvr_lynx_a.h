/*
 * Declares Lynx-A as the Lynx driver with its own channel ranges lookup.
 */
#pragma once

#include "drv/drv_kvr_lynx.h"

// Lynx-A.
class drv_kvr_lynx_a_t : public drv_kvr_lynx_t {
public:
    using drv_kvr_lynx_t::drv_kvr_lynx_t;

protected:
    const drv_channel_ranges_t& ranges_of(plib_ch_t ch) override;
};
