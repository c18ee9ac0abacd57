/*
 * Declares Wren-C as the Wren driver with its own channel ranges lookup.
 */
#pragma once

#include "drv/drv_kvr_wren.h"

// Wren-C.
class drv_kvr_wren_c_t : public drv_kvr_wren_t {
public:
    using drv_kvr_wren_t::drv_kvr_wren_t;

protected:
    const drv_channel_ranges_t& ranges_of(plib_ch_t ch) override;
};
