#include "acq/acq_ch.h"

double acq_stamp_step_ms(std::uint32_t from, std::uint32_t to)
{
    // Consecutive readings lie a poll apart, far less than 2^31 ms, so the
    // difference read as signed is the true step; negative means the system
    // clock was set back.
    const auto step = static_cast<std::int32_t>(to - from);
    return step > 0 ? static_cast<double>(step) : 0.0;
}

acq_ch_t::acq_ch_t(plib_ch_t ch, drv_if_t* pdriver, std::size_t capacity)
    : m_ch(ch)
    , m_pdriver(pdriver)
    , m_capacity(capacity)
{
}

int acq_ch_t::measure(plib_latest_data_t& latest) const
{
    return m_pdriver == nullptr ? 1 : m_pdriver->measure_latest(m_ch, latest);
}

double acq_ch_t::advance_clock(std::uint32_t stamp)
{
    if (!m_clock_started) {
        m_clock_started = true;
        m_clock_ms = static_cast<double>(stamp);
    } else {
        m_clock_ms += acq_stamp_step_ms(m_last_stamp, stamp);
    }
    m_last_stamp = stamp;
    return m_clock_ms;
}

void acq_ch_t::append(const plib_latest_data_t& latest)
{
    m_latest = latest;
    const double time = advance_clock(latest.time_stamp);
    if (!is_recording()) {
        return;
    }
    if (m_voltage.size() > m_capacity) {
        m_buffer_full = 1;
        m_recording = 0;
        return;
    }
    m_voltage.push_back({latest.voltage, time});
    m_current.push_back({latest.current, time});
    m_power.push_back({latest.power, time});
    m_elapsed = (time - m_voltage[0].second) / 1000;
}

void acq_ch_t::clear()
{
    m_voltage.clear();
    m_current.clear();
    m_power.clear();
    m_buffer_full = 0;
    m_elapsed = 0;
}

const acq_sample_store_t* acq_ch_t::buffer(std::int32_t quantity) const
{
    switch (quantity) {
    case PLIB_WAVE_CURRENT:
        return &m_current;
    case PLIB_WAVE_VOLTAGE:
        return &m_voltage;
    case PLIB_WAVE_POWER:
        return &m_power;
    default:
        return nullptr;
    }
}

bool acq_ch_t::copy_window(std::int32_t quantity, double start, double end, plib_samples_t* out, double& elapsed) const
{
    const acq_sample_store_t* pbuffer = buffer(quantity);
    if (pbuffer == nullptr) {
        return false;
    }
    const acq_sample_store_t& samples = *pbuffer;
    const std::size_t count = samples.size();
    if (count == 0) {
        elapsed = 0;
        return true;
    }
    const double t0 = samples[0].second;
    elapsed = (samples.back().second - t0) / 1000;

    // Times never decrease, so both searches halve instead of scanning. The
    // predicates are the negations of "at least", so a NaN bound finds no
    // sample, as a scan would.
    const std::size_t first = samples.partition_point(
        0, count, [&](const plib_sample_t& sample) { return !((sample.second - t0) / 1000 >= start); });
    if (first == count || out == nullptr) {
        return true;
    }
    const double ti = samples[first].second;
    const double width = end - start;
    const std::size_t stop = samples.partition_point(
        first, count, [&](const plib_sample_t& sample) { return !((sample.second - ti) / 1000 >= width); });

    // The copy stops short of the sample just before the one that reaches the
    // window's width (short of the newest when none does): the plot's rule.
    const std::size_t last = stop > first ? stop - 1 : first;
    out->clear();
    out->reserve(last - first);
    for (std::size_t index = first; index < last; ++index) {
        const plib_sample_t& sample = samples[index];
        out->emplace_back(sample.first, (sample.second - t0) / 1000);
    }
    return true;
}
