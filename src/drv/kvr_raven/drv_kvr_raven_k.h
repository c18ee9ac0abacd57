/*
 * Declares Raven-K with its own channel list and channel ranges lookup over the Raven driver.
 */
#pragma once

#include "drv/drv_kvr_raven.h"

// Raven-K: 3 channels.
class drv_kvr_raven_k_t : public drv_kvr_raven_t {
public:
    using drv_kvr_raven_t::drv_kvr_raven_t;

    std::vector<plib_ch_t> get_channels() override;

protected:
    const drv_channel_ranges_t& ranges_of(plib_ch_t ch) override;
};
