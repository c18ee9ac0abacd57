#pragma once
// One output channel of an acquisition: its latest reading and, while
// recording, every reading in three sample buffers (voltage, current, power).
// Not synchronised: acq_main_t calls everything but measure under its data
// lock; measure reads only the channel and the driver, which never change.

#include <cstddef>
#include <cstdint>

#include "acq/acq_sample_store.h"
#include "drv/drv_if.h"
#include "plib/plib_acq_msgs.h"
#include "plib/plib_latest_data.h"
#include "plib/plib_types.h"

class acq_ch_t {
public:
    // Readings are appended while the voltage buffer holds at most this many
    // samples, so a buffer never holds more than one over it.
    static constexpr std::size_t DEFAULT_CAPACITY = 7200000;

    // pdriver may be null for a channel that is only fed readings.
    acq_ch_t(plib_ch_t ch, drv_if_t* pdriver, std::size_t capacity = DEFAULT_CAPACITY);

    plib_ch_t get_channel() const { return m_ch; }
    std::size_t get_capacity() const { return m_capacity; }

    // Asks the instrument for a fresh reading; the driver's status, 1 without a driver.
    int measure(plib_latest_data_t& latest) const;
    // Keeps the reading as the latest and, while recording, appends it to the
    // buffers or, when they are full, stops recording and marks them full.
    void append(const plib_latest_data_t& latest);

    const plib_latest_data_t& get_latest() const { return m_latest; }
    bool is_recording() const { return m_recording != 0; }
    void set_recording(bool recording) { m_recording = recording ? 1 : 0; }
    bool is_buffer_full() const { return m_buffer_full != 0; }
    // Seconds from the first sample to the newest, 0 while the buffers are empty.
    double get_elapsed() const { return m_elapsed; }
    // Empties the buffers and forgets that they were full.
    void clear();

    // The buffer of a quantity, null for a quantity that does not exist.
    const acq_sample_store_t* buffer(std::int32_t quantity) const;

    // Copies the samples of the window [start, end) seconds after the first
    // sample into *out (unchanged when the window starts after the newest
    // sample) with times in seconds since the first sample, and sets elapsed
    // to the newest sample's time. out may be null (nothing is copied);
    // false, and nothing done, for an unknown quantity.
    bool copy_window(std::int32_t quantity, double start, double end, plib_samples_t* out, double& elapsed) const;

private:
    // The running clock of this channel's readings in ms: the 32-bit stamps
    // wrap every 49.7 days, so times are the sum of the steps between them.
    double advance_clock(std::uint32_t stamp);

    plib_latest_data_t m_latest;
    acq_sample_store_t m_voltage;
    acq_sample_store_t m_current;
    acq_sample_store_t m_power;
    plib_ch_t m_ch;
    drv_if_t* m_pdriver;
    std::uint8_t m_buffer_full = 0;
    std::uint8_t m_recording = 0;
    double m_elapsed = 0;
    std::size_t m_capacity;

    bool m_clock_started = false;
    std::uint32_t m_last_stamp = 0;
    double m_clock_ms = 0;
};

// The step from one 32-bit millisecond stamp to the next, across a wrap; a
// clock set back gives 0, so times never run backwards.
double acq_stamp_step_ms(std::uint32_t from, std::uint32_t to);
