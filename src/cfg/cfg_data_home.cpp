/*
 * Keeps the home settings of one instrument: its work mode, the all-outputs switch and one record
 * per channel. Each change is sent to the driver. Setters store the value before calling the
 * driver and return whether the driver returned 0, so the stored value changes even when the
 * driver refuses. Records are made on first use by channel(), so a getter can add one. snapshot
 * and restore copy the whole state without contacting the driver.
 */
#include "cfg/cfg_data_home.h"

#include <algorithm>

#include "plib/plib_model_table.h"

namespace {

plib_switch_t switch_of(std::int32_t value)
{
    // Any non-zero value, for example 2, counts as on.
    return value != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
}

}  // namespace

plib_work_mode_t cfg_data_home_t::default_work_mode(const std::string& model)
{
    // Series other than the two listed get the independent mode.
    switch (plib_model_table_t::instance().series_of_model(model)) {
    case PLIB_KVR_SERIES_RAVEN:
        return PLIB_WORK_MODE_M_INDEPEN;
    case PLIB_KVR_SERIES_WREN:
        return PLIB_WORK_MODE_MASTER;
    default:
        return PLIB_WORK_MODE_INDEPENDENT;
    }
}

cfg_data_home_t::cfg_data_home_t(cfg_main_t* powner, drv_if_t* pdriver)
    : m_powner(powner), m_pdriver(pdriver), m_work_mode(default_work_mode(pdriver->get_model()))
{
}

cfg_home_channel_t& cfg_data_home_t::channel(plib_ch_t ch)
{
    auto it = m_channels.find(ch);
    if (it == m_channels.end()) {
        // The new record keeps its default settings; only the channel is set.
        cfg_home_channel_t record;
        record.channel = ch;
        it = m_channels.emplace(ch, record).first;
    }
    return it->second;
}

void cfg_data_home_t::update_all_outputs()
{
    // Recomputed from the driver's current channel list, not from the stored records.
    m_all_outputs = all_outputs_on() ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
}

bool cfg_data_home_t::set_work_mode(plib_work_mode_t mode)
{
    m_work_mode = mode;
    return m_pdriver->set_work_mode(mode) == 0;
}

bool cfg_data_home_t::set_all_outputs(plib_switch_t sw)
{
    // Every channel record is set before the driver is told. m_all_outputs is set directly because
    // all channels now match sw.
    for (const plib_ch_t ch : m_pdriver->get_channels()) {
        channel(ch).output = sw;
    }
    m_all_outputs = sw;
    return m_pdriver->set_all_output(sw) == 0;
}

bool cfg_data_home_t::any_output_on()
{
    const auto channels = m_pdriver->get_channels();
    // Channels without a record get a default one here; with no channels the result is false.
    return std::any_of(channels.begin(), channels.end(),
                       [this](plib_ch_t ch) { return channel(ch).output == PLIB_SWITCH_ON; });
}

bool cfg_data_home_t::all_outputs_on()
{
    const auto channels = m_pdriver->get_channels();
    // With no channels all_of gives true, so the all-outputs switch reads on.
    return std::all_of(channels.begin(), channels.end(),
                       [this](plib_ch_t ch) { return channel(ch).output == PLIB_SWITCH_ON; });
}

plib_switch_t cfg_data_home_t::get_output(plib_ch_t ch)
{
    return channel(ch).output;
}

bool cfg_data_home_t::set_output(plib_ch_t ch, plib_switch_t sw)
{
    channel(ch).output = sw;
    // This must follow the store above, so the all-outputs switch reflects the new output.
    update_all_outputs();
    return m_pdriver->set_output(ch, sw) == 0;
}

double cfg_data_home_t::get_voltage(plib_ch_t ch)
{
    return channel(ch).voltage;
}

bool cfg_data_home_t::set_voltage(plib_ch_t ch, double volts, bool send)
{
    channel(ch).voltage = volts;
    // With send false the value is only stored, and the call always returns true.
    return !send || m_pdriver->set_voltage(ch, volts) == 0;
}

double cfg_data_home_t::get_current(plib_ch_t ch)
{
    return channel(ch).current;
}

bool cfg_data_home_t::set_current(plib_ch_t ch, double amperes, bool send)
{
    channel(ch).current = amperes;
    return !send || m_pdriver->set_current(ch, amperes) == 0;
}

plib_sense_mode_t cfg_data_home_t::get_sense(plib_ch_t ch)
{
    return channel(ch).sense;
}

bool cfg_data_home_t::set_sense(plib_ch_t ch, plib_sense_mode_t sense)
{
    channel(ch).sense = sense;
    return m_pdriver->set_sense(ch, sense) == 0;
}

plib_priority_t cfg_data_home_t::get_priority(plib_ch_t ch)
{
    return channel(ch).priority;
}

bool cfg_data_home_t::set_priority(plib_ch_t ch, plib_priority_t priority)
{
    channel(ch).priority = priority;
    return m_pdriver->set_priority_mode(ch, priority) == 0;
}

std::int32_t cfg_data_home_t::get_output_enable(plib_ch_t ch)
{
    return channel(ch).output_enable;
}

bool cfg_data_home_t::set_output_enable(plib_ch_t ch, std::int32_t enabled)
{
    channel(ch).output_enable = enabled;
    // The driver gets the on/off form, while the record keeps the raw integer.
    return m_pdriver->set_output_enable(ch, switch_of(enabled)) == 0;
}

std::int32_t cfg_data_home_t::get_list_enable(plib_ch_t ch)
{
    return channel(ch).list_enable;
}

bool cfg_data_home_t::set_list_enable(plib_ch_t ch, std::int32_t enabled)
{
    channel(ch).list_enable = enabled;
    return m_pdriver->set_list_enable(ch, switch_of(enabled)) == 0;
}

std::int32_t cfg_data_home_t::get_list_coupling(plib_ch_t ch)
{
    return channel(ch).list_coupling;
}

bool cfg_data_home_t::set_list_coupling(plib_ch_t ch, std::int32_t coupled)
{
    channel(ch).list_coupling = coupled;
    return m_pdriver->set_list_coupling(ch, switch_of(coupled)) == 0;
}

cfg_home_snapshot_t cfg_data_home_t::snapshot() const
{
    // The channel records are copied along with the rest, so the snapshot does not change with
    // later edits.
    return {m_work_mode, m_all_outputs, m_channels};
}

void cfg_data_home_t::restore(const cfg_home_snapshot_t& snapshot)
{
    m_work_mode = snapshot.work_mode;
    m_all_outputs = snapshot.all_outputs;
    m_channels = snapshot.channels;
}
