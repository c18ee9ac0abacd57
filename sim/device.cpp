#include "device.h"

#include <utility>

namespace kvr_sim {

namespace {

class context_t final : public message_context_t {
public:
    context_t(command_log_t& log, const std::string& source, output_queue_t& output, const faults_t& faults,
              std::chrono::steady_clock::time_point ready_at)
        : m_log(log), m_source(source), m_output(output), m_faults(faults), m_ready_at(ready_at)
    {
    }

    void log_command(std::string_view command) override { m_log.add(m_source, command); }
    void answer(std::string bytes) override
    {
        if (!m_faults.mute) {
            m_output.push(std::move(bytes), m_ready_at);
        }
    }

private:
    command_log_t& m_log;
    const std::string& m_source;
    output_queue_t& m_output;
    const faults_t& m_faults;
    std::chrono::steady_clock::time_point m_ready_at;
};

}  // namespace

device_t::device_t(std::string name, int index, std::string model, std::unique_ptr<instrument_t> instrument,
                   clock_t::time_point epoch)
    : m_name(std::move(name)), m_index(index), m_model(std::move(model)), m_log(epoch), m_raw_log(epoch),
      m_pinstrument(std::move(instrument)), m_answer_delay(m_pinstrument->answer_delay())
{
}

void device_t::handle_message(std::string_view message, const std::string& source, output_queue_t& output)
{
    const faults_t faults = m_faults.get();
    m_raw_log.add(source, message);
    context_t context(m_log, source, output, faults,
                      std::chrono::steady_clock::now() + faults.delay + m_answer_delay);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pinstrument->handle_message(message, context);
}

bool device_t::apply_fault(std::string_view spec, std::string& error)
{
    if (!m_faults.apply(spec, error)) {
        return false;
    }
    if (m_faults.get().drop) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (connection_t* connection : m_connections) {
            connection->abort();
        }
    }
    return true;
}

void device_t::set_identity(std::string identity)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pinstrument->set_identity(std::move(identity));
}

bool device_t::set_reply(const std::string& query, const std::string& answer, std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_pinstrument->set_reply(query, answer, error);
}

bool device_t::set_load(int channel, double ohms, std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_pinstrument->set_load(channel, ohms, error);
}

void device_t::advance_clock(std::chrono::milliseconds by)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pinstrument->advance_clock(by);
}

bool device_t::attach(connection_t& connection)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Checked under m_mutex, so a drop either sees this connection or is seen here.
    if (m_faults.get().drop) {
        return false;
    }
    m_connections.insert(&connection);
    return true;
}

void device_t::detach(connection_t& connection)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(&connection);
}

void device_t::link_opened()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_links;
}

void device_t::link_closed()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    --m_links;
}

int device_t::links() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_links;
}

bool device_t::try_lock(int lid)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lock_owner >= 0 && m_lock_owner != lid) {
        return false;
    }
    m_lock_owner = lid;
    return true;
}

bool device_t::unlock(int lid)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lock_owner != lid) {
        return false;
    }
    m_lock_owner = -1;
    return true;
}

}  // namespace kvr_sim
