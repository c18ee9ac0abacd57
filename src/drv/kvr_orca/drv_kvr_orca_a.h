#pragma once
// Orca-A: no timer, and 20 ms between a command and its answer.

#include "drv/drv_kvr_orca.h"

class drv_kvr_orca_a_t : public drv_kvr_orca_t {
public:
    using drv_kvr_orca_t::drv_kvr_orca_t;

    int get_cmd_interval() override;
    bool support_list() override;

protected:
    const drv_channel_ranges_t& ranges_of(plib_ch_t ch) override;
};
