/*
 * Runs the acquisition engine. A timer task polls the driver for every channel's reading, and a
 * worker thread serves the five message objects behind the public get and set calls. Each poll
 * reads the instrument without the data lock. Then, under m_mutex, it appends each reading to its
 * acq_ch_t, updates m_latest and keeps the record, which either appends a CSV line to a file or
 * ends in-memory recording at its auto-stop limit. Notifications go out after the lock is
 * released, through a callback copied under its own mutex.
 */
#include "acq/acq_main.h"

#include <cmath>
#include <ctime>
#include <vector>

#include "nsp_src/lib/lib_timer/lib_timer.h"
#include "nsp_src/lib/thd/lib_thd_worker.h"

namespace {

using timer_t_ = nsp::timer::lib_timer_t;

// What an export formats per turn of the lock: a long export holds up a poll
// by a millisecond or two at most.
constexpr std::size_t EXPORT_BUFFER_BYTES = 1 << 20;

// seconds * 1000 truncated to whole ms; what no period can be is brought to
// the nearest that can (the timer reserves 0xFFFFFFFF).
std::uint32_t period_ms_of(double seconds)
{
    // Truncates rather than rounds: 1.9999 s gives 1999 ms. The negated comparison sends zero,
    // negative and NaN seconds to 0.
    const double ms = std::trunc(seconds * 1000);
    if (!(ms > 0)) {
        return 0;
    }
    // Values at or above KEEP_PERIOD, infinity included, clamp to one below it because that value
    // is reserved.
    if (ms >= static_cast<double>(timer_t_::KEEP_PERIOD)) {
        return timer_t_::KEEP_PERIOD - 1;
    }
    return static_cast<std::uint32_t>(ms);
}

std::string text_of(const char* text)
{
    // A null text from a message becomes an empty string, which run_recording treats as no path.
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace

acq_main_t::acq_main_t(drv_if_t* pdriver)
    : acq_main_t(pdriver, acq_ch_t::DEFAULT_CAPACITY)
{
}

// pdriver is dereferenced here for the channel list, so unlike for acq_ch_t it must not be null.
acq_main_t::acq_main_t(drv_if_t* pdriver, std::size_t capacity)
    : m_pdriver(pdriver)
    , m_channel_list(pdriver->get_channels())
    , m_latest_msg(this)
    , m_latest_vector_data_msg(this)
    , m_record_parameter_data_msg(this)
    , m_record_run_state_info_msg(this)
    , m_parameter_msg(this)
{
    for (const plib_ch_t ch : m_channel_list) {
        m_channels.emplace(ch, acq_ch_t(ch, m_pdriver, capacity));
    }
    // The task captures this, which is why the destructor removes it before anything else is torn
    // down.
    m_poll_task
        = timer_t_::instance().add_task([this](int) { poll(); }, DEFAULT_PERIOD_MS, timer_t_::COUNT_ENDLESS, true);
    m_msg_manager.register_msg(m_latest_msg);
    m_msg_manager.register_msg(m_latest_vector_data_msg);
    m_msg_manager.register_msg(m_record_parameter_data_msg);
    m_msg_manager.register_msg(m_record_run_state_info_msg);
    m_msg_manager.register_msg(m_parameter_msg);
    // The worker starts last, after every message object is registered.
    m_thread
        = std::thread(nsp::thd::serve_messages, std::ref(m_msg_manager), std::ref(m_stop), "acq", WORKER_TIMEOUT_MS);
}

acq_main_t::~acq_main_t()
{
    // First the poll, which may still ask the worker through the notify callback.
    timer_t_::instance().remove_task(m_poll_task);
    // m_stop is passed to serve_messages by reference; join waits for the worker to return, so no
    // handler runs on a destroyed object.
    m_stop = true;
    m_thread.join();
}

void acq_main_t::set_enable(std::int32_t enable)
{
    // m_enable is atomic (read with load()), so it is written without m_mutex; poll acts only when
    // it is exactly 1.
    m_enable = enable;
}

std::int32_t acq_main_t::get_enable() const
{
    return m_enable;
}

void acq_main_t::set_notify_callback(std::function<void(plib_acq_notify_t)> callback)
{
    std::lock_guard<std::mutex> lock(m_notify_mutex);
    m_notify_callback = std::move(callback);
}

void acq_main_t::set_interval(double seconds)
{
    restart_poll_task(seconds);
}

std::uint32_t acq_main_t::get_poll_period_ms() const
{
    return m_poll_period_ms;
}

void acq_main_t::restart_poll_task(double seconds)
{
    // m_period_mutex serialises restarts, so m_poll_period_ms matches the period last handed to
    // the timer. For example, 0.5 s gives 500 ms.
    std::lock_guard<std::mutex> period_lock(m_period_mutex);
    {
        // m_interval is written under m_mutex because header() reads it under that lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_interval = seconds;
    }
    const std::uint32_t period = period_ms_of(seconds);
    timer_t_::instance().restart_task(m_poll_task, period, true);
    m_poll_period_ms = period;
}

int acq_main_t::get_latest(std::map<plib_ch_t, plib_latest_data_t>& latest)
{
    // Getters send with MSG_HANDLE_ALT and setters with MSG_HANDLE, so one object such as
    // m_parameter_msg carries both set_parameter and get_parameter.
    return m_latest_msg.send(nsp::thd::MSG_HANDLE_ALT, latest);
}

int acq_main_t::get_latest_vector(plib_latest_vector_msg_t& msg)
{
    return m_latest_vector_data_msg.send(nsp::thd::MSG_HANDLE_ALT, msg);
}

int acq_main_t::set_record_parameter(plib_record_parameter_set_msg_t& msg)
{
    return m_record_parameter_data_msg.send(nsp::thd::MSG_HANDLE, msg);
}

int acq_main_t::get_record_run_state(plib_record_run_state_info_t& info)
{
    return m_record_run_state_info_msg.send(nsp::thd::MSG_HANDLE_ALT, info);
}

int acq_main_t::set_parameter(plib_acq_parameter_set_msg_t& msg)
{
    return m_parameter_msg.send(nsp::thd::MSG_HANDLE, msg);
}

int acq_main_t::get_parameter(plib_acq_parameter_set_msg_t& msg)
{
    return m_parameter_msg.send(nsp::thd::MSG_HANDLE_ALT, msg);
}

void acq_main_t::poll()
{
    // A disabled acquisition skips the whole poll: no clock advance, no record line and no
    // notification.
    if (m_enable != 1) {
        return;
    }
    // The instrument is asked without the lock: the user interface's copies
    // need not wait for it.
    std::map<plib_ch_t, plib_latest_data_t> readings;
    for (const plib_ch_t ch : m_channel_list) {
        plib_latest_data_t reading;
        m_pdriver->measure_latest(ch, reading);
        readings[ch] = reading;
    }
    take_readings(readings);
}

void acq_main_t::take_readings(const std::map<plib_ch_t, plib_latest_data_t>& readings)
{
    // The buffer-full notice fires once per clear. It is disarmed here and re-armed only by
    // PLIB_RECORD_CLEAR, and only the first channel in m_channels' order is checked.
    bool became_full = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [ch, reading] : readings) {
            const auto it = m_channels.find(ch);
            if (it == m_channels.end()) {
                continue;
            }
            it->second.append(reading);
            m_latest[ch] = reading;
        }
        const acq_ch_t* pfirst = first_channel();
        if (pfirst != nullptr && pfirst->is_buffer_full() && m_full_notice_armed != 0) {
            m_full_notice_armed = 0;
            became_full = true;
        }
        // Runs after every channel has appended, so a file line carries this poll's readings.
        keep_record();
    }

    // The callback is copied under m_notify_mutex and called with no lock held, so a callback that
    // calls set_notify_callback does not deadlock. BUFFER_FULL always comes before POLLED.
    notify_callback_t callback;
    {
        std::lock_guard<std::mutex> lock(m_notify_mutex);
        callback = m_notify_callback;
    }
    if (callback) {
        if (became_full) {
            callback(PLIB_ACQ_NOTIFY_BUFFER_FULL);
        }
        callback(PLIB_ACQ_NOTIFY_POLLED);
    }
}

acq_ch_t* acq_main_t::first_channel()
{
    return m_channels.empty() ? nullptr : &m_channels.begin()->second;
}

void acq_main_t::stop_recording()
{
    for (auto& entry : m_channels) {
        entry.second.set_recording(false);
    }
    m_record.file_active = 0;
}

void acq_main_t::keep_record()
{
    record_t& record = m_record;
    if (record.file_active != 0) {
        // The limits are checked before writing, against the previous line's elapsed time and
        // count. With auto_stop_points 3, three lines are written and the fourth poll sees points
        // 3 and stops.
        const bool by_time = record.auto_stop_mode == PLIB_AUTO_STOP_BY_TIME && record.elapsed >= record.auto_stop_time;
        const bool by_points
            = record.auto_stop_mode == PLIB_AUTO_STOP_BY_POINTS && record.points >= record.auto_stop_points;
        if (record.auto_stop_enable != 0 && (by_time || by_points)) {
            stop_recording();
            return;
        }

        // File time follows CH1's stamps only; until CH1 has a reading, the clock does not start
        // and elapsed stays 0.
        const auto ch1 = m_latest.find(PLIB_CH_1);
        const std::uint32_t stamp = ch1 == m_latest.end() ? 0 : ch1->second.time_stamp;
        if (!record.start_known && ch1 != m_latest.end()) {
            record.start_known = true;
            record.last_stamp = stamp;
        }
        if (record.start_known) {
            // The step spans a wrap: from 0xFFFFFF00 to 0x00000064 it adds 356 ms. A stamp set
            // back adds 0.
            record.elapsed_ms += acq_stamp_step_ms(record.last_stamp, stamp);
            record.last_stamp = stamp;
        }
        record.elapsed = record.elapsed_ms / 1000;

        std::string line;
        acq_append_fixed3(line, record.elapsed);
        // One voltage,current pair follows for each channel with a reading, in m_latest's
        // iteration order.
        for (const auto& entry : m_latest) {
            line += ',';
            acq_append_fixed3(line, entry.second.voltage);
            line += ',';
            acq_append_fixed3(line, entry.second.current);
        }
        line += '\n';
        // A failed append ends the file record just as a stop would.
        if (!acq_write_file(record.path, "a", line)) {
            stop_recording();
            return;
        }
        ++record.points;
        return;
    }

    acq_ch_t* pfirst = first_channel();
    // Without a file, auto-stop applies to memory: by points on the first channel's voltage buffer
    // size, by time on its elapsed seconds. Stopping it stops every channel.
    if (pfirst == nullptr || !pfirst->is_recording() || record.auto_stop_enable == 0) {
        return;
    }
    const acq_sample_store_t& voltage = *pfirst->buffer(PLIB_WAVE_VOLTAGE);
    if ((record.auto_stop_mode == PLIB_AUTO_STOP_BY_POINTS && voltage.size() >= record.auto_stop_points)
        || (record.auto_stop_mode == PLIB_AUTO_STOP_BY_TIME && pfirst->get_elapsed() >= record.auto_stop_time)) {
        stop_recording();
    }
}

acq_record_header_t acq_main_t::header() const
{
    // Reads fields written under m_mutex; both callers hold it.
    acq_record_header_t text;
    text.model = m_identity.model;
    text.serial_number = m_identity.serial_number;
    text.version = m_identity.version;
    text.software_version = m_software_version;
    text.channels = m_channel_list;
    text.interval = m_interval;
    return text;
}

void acq_main_t::run_recording(bool run)
{
    if (m_record.destination == PLIB_RECORD_TO_FILE) {
        if (!run) {
            stop_recording();
        } else if (m_enable == 1 && !m_record.path.empty()) {
            if (acq_write_file(m_record.path, "w", acq_record_header_text(header(), std::time(nullptr)))) {
                const auto ch1 = m_latest.find(PLIB_CH_1);
                // Without a reading of CH1 yet, the first one to come starts the clock.
                m_record.start_known = ch1 != m_latest.end();
                m_record.last_stamp = m_record.start_known ? ch1->second.time_stamp : 0;
                // The counters restart so the first line's time counts from this run.
                m_record.elapsed_ms = 0;
                m_record.elapsed = 0;
                m_record.points = 0;
                m_record.file_active = 1;
            }
        }
    }
    // The channels start recording into memory even when no file could be opened, acquisition is
    // disabled or the path is empty; file_active then stays 0.
    for (auto& entry : m_channels) {
        entry.second.set_recording(run);
    }
}

int acq_main_t::copy_latest(acq_latest_map_t& latest)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    latest = m_latest;
    return 0;
}

int acq_main_t::copy_window(plib_latest_vector_msg_t& msg)
{
    // An unknown quantity answers 1 before the lock is taken.
    if (msg.quantity != PLIB_WAVE_CURRENT && msg.quantity != PLIB_WAVE_VOLTAGE && msg.quantity != PLIB_WAVE_POWER) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [ch, channel] : m_channels) {
        plib_samples_t* pout = msg.outputs[ch];
        // Every channel writes msg.elapsed, so it ends as the value of the last channel in
        // m_channels' order.
        channel.copy_window(msg.quantity, msg.window_start, msg.window_end, pout, msg.elapsed);
    }
    return 0;
}

int acq_main_t::apply_record_parameter(plib_record_parameter_set_msg_t& msg)
{
    if (msg.type == PLIB_RECORD_INTERVAL) {
        // Both cases are handled before m_mutex is taken. restart_poll_task and export_samples
        // lock it themselves, and std::mutex cannot be locked twice by one thread.
        restart_poll_task(msg.interval);
        return 0;
    }
    if (msg.type == PLIB_RECORD_EXPORT) {
        return msg.export_path == nullptr ? 1 : export_samples(msg.export_path);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    switch (msg.type) {
    case PLIB_RECORD_DESTINATION:
        m_record.destination = msg.destination;
        break;
    case PLIB_RECORD_PATH:
        m_record.path = text_of(msg.record_path);
        break;
    case PLIB_RECORD_AUTO_STOP_MODE:
        m_record.auto_stop_mode = msg.auto_stop_mode;
        break;
    case PLIB_RECORD_AUTO_STOP_TIME:
        m_record.auto_stop_time = msg.auto_stop_time;
        break;
    case PLIB_RECORD_AUTO_STOP_POINTS:
        m_record.auto_stop_points = msg.auto_stop_points;
        break;
    case PLIB_RECORD_AUTO_STOP_ENABLE:
        m_record.auto_stop_enable = msg.auto_stop_enable;
        break;
    case PLIB_RECORD_RUN:
        run_recording(msg.run != 0);
        break;
    case PLIB_RECORD_CLEAR:
        for (auto& entry : m_channels) {
            entry.second.clear();
        }
        // A clear re-arms the buffer-full notice for the next fill.
        m_full_notice_armed = 1;
        break;
    default:
        break;
    }
    return 0;
}

int acq_main_t::export_samples(const std::string& path)
{
    std::string text;
    std::size_t count = 0;
    double t0 = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The header and count come from one lock. count fixes the number of rows, so samples
        // appended during the export are left out.
        text = acq_record_header_text(header(), std::time(nullptr));
        const acq_ch_t* pfirst = first_channel();
        if (pfirst != nullptr) {
            const acq_sample_store_t& voltage = *pfirst->buffer(PLIB_WAVE_VOLTAGE);
            count = voltage.size();
            // t0 is truncated to whole ms, so a first sample at 1234.7 ms gives a first row time
            // of 0.0007 s rather than 0.
            t0 = count == 0 ? 0 : std::trunc(voltage[0].second);
        }
    }

    acq_file_writer_t file;
    acq_file_result_t result = file.open(path, "w");
    if (result) {
        result = file.write(text);
    }
    // Samples below count stay as they are while the lock is let go: the poll
    // only appends, and clearing is a message this worker is busy serving.
    std::vector<char> buffer(EXPORT_BUFFER_BYTES);
    // This is the worst-case size of one row: a time and two values per channel, each up to
    // ACQ_FIXED3_MAX plus a separator, plus one. A row is formatted only while that much room
    // remains, so out never passes end.
    const auto line_max = static_cast<std::ptrdiff_t>((1 + 2 * m_channels.size()) * (ACQ_FIXED3_MAX + 1) + 1);
    std::vector<std::pair<const acq_sample_store_t*, const acq_sample_store_t*>> columns; // voltage, current
    std::size_t index = 0;
    while (result && index < count) {
        char* out = buffer.data();
        const char* const end = buffer.data() + buffer.size();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            columns.clear();
            for (const auto& entry : m_channels) {
                columns.emplace_back(entry.second.buffer(PLIB_WAVE_VOLTAGE), entry.second.buffer(PLIB_WAVE_CURRENT));
            }
            // Row times come from the first channel's voltage buffer.
            const acq_sample_store_t& times = *columns.front().first;
            for (; index < count && end - out >= line_max; ++index) {
                out = acq_format_fixed3(out, (times[index].second - t0) / 1000);
                for (const auto& [voltage, current] : columns) {
                    // Every channel takes each poll's reading, so none is shorter than the first.
                    *out++ = ',';
                    out = acq_format_fixed3(out, index < voltage->size() ? (*voltage)[index].first : 0.0);
                    *out++ = ',';
                    out = acq_format_fixed3(out, index < current->size() ? (*current)[index].first : 0.0);
                }
                *out++ = '\n';
            }
        }
        // The file write happens with the lock released, so polls continue between chunks.
        result = file.write(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
    }
    if (result) {
        result = file.close();
    }
    // A failed open or write skips the rest, and any failure answers 1.
    return result ? 0 : 1;
}

int acq_main_t::report_run_state(plib_record_run_state_info_t& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // For a file record, the file state is reported; otherwise the first channel's recording flag
    // and elapsed seconds are.
    if (m_record.destination == PLIB_RECORD_TO_FILE) {
        info.running = m_record.file_active;
        info.elapsed = m_record.elapsed;
        return 0;
    }
    const acq_ch_t* pfirst = first_channel();
    info.running = pfirst != nullptr && pfirst->is_recording() ? 1 : 0;
    info.elapsed = pfirst == nullptr ? 0 : pfirst->get_elapsed();
    return 0;
}

int acq_main_t::apply_parameter(plib_acq_parameter_set_msg_t& msg)
{
    switch (msg.type) {
    case PLIB_ACQ_PARAMETER_ENABLE:
        // enable is atomic and needs no m_mutex. Identity and software version take the lock
        // because header() reads them under it.
        m_enable = static_cast<std::int32_t>(msg.value);
        break;
    case PLIB_ACQ_PARAMETER_IDENTITY: {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_identity = {msg.manufacturer, msg.model, msg.serial_number, msg.version};
        break;
    }
    case PLIB_ACQ_PARAMETER_SOFTWARE_VERSION: {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_software_version = msg.software_version;
        break;
    }
    default:
        break;
    }
    return 0;
}

int acq_main_t::report_parameter(plib_acq_parameter_set_msg_t& msg)
{
    switch (msg.type) {
    case PLIB_ACQ_PARAMETER_ENABLE:
        // Reported back through the same unsigned value field that apply_parameter reads.
        msg.value = static_cast<std::uint32_t>(m_enable.load());
        break;
    case PLIB_ACQ_PARAMETER_IDENTITY: {
        std::lock_guard<std::mutex> lock(m_mutex);
        msg.manufacturer = m_identity.manufacturer;
        msg.model = m_identity.model;
        msg.serial_number = m_identity.serial_number;
        msg.version = m_identity.version;
        break;
    }
    case PLIB_ACQ_PARAMETER_SOFTWARE_VERSION: {
        std::lock_guard<std::mutex> lock(m_mutex);
        msg.software_version = m_software_version;
        break;
    }
    default:
        break;
    }
    return 0;
}
