/*
 * Holds the plumbing shared by every series driver. The session wrappers pass m_session to the
 * remote service, so open or set_session must come before other calls, since the session starts at
 * 0. The query helpers call query or query_delayed, then a drv_parse_* function, and write the
 * caller's variable only when both succeed. measure_by builds on query_measurement, and
 * measure_latest calls the virtual measure. The capability answers and ranges here are defaults
 * that series override.
 */
#include "drv/drv_kvr_base.h"

#include <chrono>
#include <thread>

#include "drv/drv_text.h"

namespace {

// Defaults for drivers that do not override the range getters. BASE_VALUE_RANGE serves voltage,
// current and both slopes, and matches DRV_BASE_SLOPE_RANGE.
constexpr drv_range_t BASE_STEP_RANGE{1, 50};
constexpr drv_range_t BASE_CYCLE_RANGE{1, 9999};
constexpr drv_range_t BASE_TIME_RANGE{0, 3600};
constexpr drv_range_t BASE_DELAY_RANGE{0, 1000};
constexpr drv_range_t BASE_VALUE_RANGE{0, 9999};

} // namespace

// Only the pointer is stored; the remote service must outlive the driver.
drv_kvr_base_t::drv_kvr_base_t(remote_if_t* premote)
    : m_premote(premote)
{
}

drv_kvr_base_t::~drv_kvr_base_t() = default;

int drv_kvr_base_t::open(const std::string& name)
{
    // m_session is overwritten even when open fails, with whatever the remote call left in
    // session, or 0 if it left it untouched.
    remote_session_t session = 0;
    const int status = m_premote->open(name, session);
    m_session = session;
    return status;
}

int drv_kvr_base_t::close()
{
    return m_premote->close(m_session);
}

int drv_kvr_base_t::write(const std::string& text)
{
    return m_premote->write(m_session, text);
}

int drv_kvr_base_t::read(std::string& reply)
{
    return m_premote->read(m_session, reply);
}

int drv_kvr_base_t::query(const std::string& command, std::string& reply)
{
    // A plain query is a delayed query with a delay of 0.
    return m_premote->query(m_session, command, reply, 0);
}

int drv_kvr_base_t::query_delayed(const std::string& command, std::string& reply, int delay_ms)
{
    return m_premote->query(m_session, command, reply, delay_ms);
}

void drv_kvr_base_t::set_session(remote_session_t session)
{
    m_session = session;
}

remote_session_t drv_kvr_base_t::get_session() const
{
    return m_session;
}

int drv_kvr_base_t::sleep_ms(int ms)
{
    // For example, sleep_ms(0) on a series with an interval of 30 sleeps 30 ms and returns 30, and
    // sleep_ms(-5) takes the same path. With an interval of 0 it returns 0 without sleeping, and a
    // negative interval is returned as it is.
    if (ms < 1) {
        ms = get_cmd_interval();
        if (ms < 1) {
            return ms;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ms;
}

int drv_kvr_base_t::query_int(const std::string& command, int& value)
{
    std::string reply;
    int parsed = 0;
    // Only a negative status counts as a failed query; a positive status still goes on to be
    // parsed. The parser is skipped once the query has failed.
    if (query(command, reply) < 0 || !drv_parse_int(reply, parsed)) {
        return QUERY_FAILED;
    }
    // The caller's variable is assigned only after both steps succeed, so on QUERY_FAILED it keeps
    // its earlier value.
    value = parsed;
    return 0;
}

// Same shape as query_int, with drv_parse_truncated as the parser.
int drv_kvr_base_t::query_truncated(const std::string& command, int& value)
{
    std::string reply;
    int parsed = 0;
    if (query(command, reply) < 0 || !drv_parse_truncated(reply, parsed)) {
        return QUERY_FAILED;
    }
    value = parsed;
    return 0;
}

int drv_kvr_base_t::query_hex(const std::string& command, unsigned long& value)
{
    std::string reply;
    unsigned long parsed = 0;
    if (query(command, reply) < 0 || !drv_parse_hex(reply, parsed)) {
        return QUERY_FAILED;
    }
    value = parsed;
    return 0;
}

int drv_kvr_base_t::query_double(const std::string& command, double& value, int delay_ms)
{
    std::string reply;
    double parsed = 0;
    // Uses the delayed query, so callers can have the service wait before it reads the reply.
    if (query_delayed(command, reply, delay_ms) < 0 || !drv_parse_double(reply, parsed)) {
        return QUERY_FAILED;
    }
    value = parsed;
    return 0;
}

int drv_kvr_base_t::query_measurement(const std::string& command, double& value, int delay_ms)
{
    std::string reply;
    // Unlike query_double, a failed query hands back its own negative status instead of
    // QUERY_FAILED.
    const int status = query_delayed(command, reply, delay_ms);
    if (status < 0) {
        return status;
    }
    // The reply is parsed straight into value, so what value holds after a parse failure depends
    // on drv_parse_double.
    return drv_parse_double(reply, value) ? 0 : QUERY_FAILED;
}

int drv_kvr_base_t::measure_by(const std::string& volts_query, const std::string& amperes_query, double& volts,
    double& amperes, double& watts, int delay_ms)
{
    // Any nonzero status stops here, and current is never queried. On a voltage failure, amperes
    // and watts keep their old values.
    if (const int status = query_measurement(volts_query, volts, delay_ms)) {
        return status;
    }
    if (const int status = query_measurement(amperes_query, amperes, delay_ms)) {
        return status;
    }
    // For example, 12.0 V and 0.5 A give 6.0 W.
    watts = volts * amperes;
    return 0;
}

int drv_kvr_base_t::query_text(const std::string& command, std::string& text)
{
    std::string reply;
    if (query(command, reply) < 0) {
        return QUERY_FAILED;
    }
    // Drops the reply's final character before handing it back.
    text = drv_without_last_char(reply);
    return 0;
}

// An interval of 0 means sleep_ms only sleeps when it is given a positive ms.
int drv_kvr_base_t::get_cmd_interval()
{
    return 0;
}
bool drv_kvr_base_t::support_work_mode()
{
    return true;
}
bool drv_kvr_base_t::is_power_supply()
{
    return true;
}
bool drv_kvr_base_t::support_list()
{
    return true;
}
bool drv_kvr_base_t::support_list_slope()
{
    return false;
}
bool drv_kvr_base_t::support_list_cycles()
{
    return true;
}
bool drv_kvr_base_t::support_upgrade()
{
    return true;
}
bool drv_kvr_base_t::support_cfg_upgrade()
{
    return true;
}
bool drv_kvr_base_t::support_sense(plib_ch_t)
{
    return true;
}
bool drv_kvr_base_t::support_priority(plib_ch_t)
{
    return false;
}
bool drv_kvr_base_t::support_aux_1()
{
    return true;
}
bool drv_kvr_base_t::support_aux_2()
{
    return true;
}
bool drv_kvr_base_t::support_output_enable(plib_ch_t)
{
    return false;
}
bool drv_kvr_base_t::support_list_enable(plib_ch_t)
{
    return false;
}
bool drv_kvr_base_t::support_list_coupling(plib_ch_t)
{
    return false;
}

// These locals start at 0, and measure_by writes volts before it queries current. If the current
// query fails, the caller gets the real voltage with 0 A and 0 W, along with the failing status.
int drv_kvr_base_t::measure_latest(plib_ch_t ch, plib_latest_data_t& latest)
{
    double volts = 0;
    double amperes = 0;
    double watts = 0;
    const int status = measure(ch, volts, amperes, watts);
    const auto now
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    latest.current = amperes;
    latest.voltage = volts;
    latest.power = watts;
    // The cast keeps the low 32 bits of the millisecond count, so the stamp wraps every 2^32 ms,
    // about 49.7 days.
    latest.time_stamp = static_cast<std::uint32_t>(now.count());
    return status;
}

// Each range getter ignores the channel and always returns 0.
int drv_kvr_base_t::get_list_step_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_STEP_RANGE;
    return 0;
}

int drv_kvr_base_t::get_list_cycle_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_CYCLE_RANGE;
    return 0;
}

int drv_kvr_base_t::get_list_time_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_TIME_RANGE;
    return 0;
}

int drv_kvr_base_t::get_list_delay_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_DELAY_RANGE;
    return 0;
}

int drv_kvr_base_t::get_voltage_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_VALUE_RANGE;
    return 0;
}

int drv_kvr_base_t::get_current_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_VALUE_RANGE;
    return 0;
}

int drv_kvr_base_t::get_voltage_slope_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_VALUE_RANGE;
    return 0;
}

int drv_kvr_base_t::get_current_slope_range(plib_ch_t, drv_range_t& range)
{
    range = BASE_VALUE_RANGE;
    return 0;
}
