#pragma once
// Orca-B and its variants: the five-step timer serves as the list.

#include "drv/drv_kvr_orca.h"

class drv_kvr_orca_b_t : public drv_kvr_orca_t {
public:
    using drv_kvr_orca_t::drv_kvr_orca_t;

    int set_list_run(plib_ch_t ch, plib_switch_t sw) override;
    int get_list_run(plib_ch_t ch, plib_switch_t& sw) override;
    int set_list(plib_ch_t ch, const drv_list_step_t& step) override;
    int control_list(plib_ch_t ch, int command) override;

protected:
    const drv_channel_ranges_t& ranges_of(plib_ch_t ch) override;
};
