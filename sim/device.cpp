/*
 * Ties one instrument model to its connections, logs, faults and restart state, all guarded by
 * m_mutex. handle_message logs the raw bytes and routes them through a per-message context to the
 * firmware now running. That is the boot loader when it is active and the main model otherwise. It
 * then acts on what the model asked for: dropping every attached connection or starting a restart.
 * A restart runs on a background thread. The thread waits going_down_after, marks the instrument
 * restarting and cuts its connections, then waits m_restart_time. Finally it starts the boot
 * loader or powers the main model on.
 */
#include "device.h"

#include <utility>

namespace kvr_sim {

namespace {

// Collects a model's side effects for one message. Log lines and answers pass straight through,
// while restart and drop requests are only recorded for handle_message to act on after the model
// returns.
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
        // Under the mute fault the answer is discarded, though the command was still handled and
        // logged.
        if (!m_faults.mute) {
            // Every answer of one message gets the same ready time, computed once from the fault
            // delay plus the model's own delay.
            m_output.push(std::move(bytes), m_ready_at);
        }
    }
    // Within one message, a later restart request overrides an earlier one.
    void restart(bool into_bootloader) override { m_restart = into_bootloader ? 1 : 0; }
    void drop_connections() override { m_drop = true; }

    // -1 none, 0 into the main firmware, 1 into the boot loader.
    int m_restart = -1;
    bool m_drop = false;

private:
    command_log_t& m_log;
    // Refers to the caller's string, which holds because a context never outlives its
    // handle_message call.
    const std::string& m_source;
    output_queue_t& m_output;
    const faults_t& m_faults;
    std::chrono::steady_clock::time_point m_ready_at;
};

}  // namespace

device_t::device_t(std::string name, int index, std::string model, std::unique_ptr<instrument_t> instrument,
                   clock_t::time_point epoch)
    : m_name(std::move(name)), m_index(index), m_model(std::move(model)), m_log(epoch), m_raw_log(epoch),
      m_pinstrument(std::move(instrument))
{
    // A boot loader is created only for models that report a boot identity; the identity itself is
    // fetched again each time the boot loader starts.
    boot_identity_t identity;
    if (m_pinstrument->boot_identity(identity)) {
        m_pbootloader = std::make_unique<bootloader_instrument_t>();
    }
}

device_t::~device_t()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Setting m_stopping under the lock makes any restart wait return at once, and the join
        // keeps the thread from outliving the members it uses.
        m_stopping = true;
    }
    m_restart_cv.notify_all();
    if (m_restart_thread.joinable()) {
        m_restart_thread.join();
    }
}

instrument_t& device_t::running_instrument()
{
    // While m_firmware is restarting, messages still go to the main model.
    if (m_firmware == firmware_t::bootloader && m_pbootloader) {
        return *m_pbootloader;
    }
    return *m_pinstrument;
}

void device_t::handle_message(std::string_view message, const std::string& source, output_queue_t& output)
{
    // Faults are copied before the lock, so a fault applied during a message takes effect from the
    // next one.
    const faults_t faults = m_faults.get();
    // The raw log is written before the model sees the message, so every message is recorded
    // whatever the model does with it.
    m_raw_log.add(source, message);
    const std::lock_guard<std::mutex> lock(m_mutex);
    instrument_t& instrument = running_instrument();
    context_t context(m_log, source, output, faults,
                      std::chrono::steady_clock::now() + faults.delay + instrument.answer_delay());
    instrument.handle_message(message, context);
    // begin_restart runs with m_mutex held, and its thread first locks m_mutex, so the restart
    // cannot begin until this message has finished.
    if (context.m_drop) {
        abort_connections();
    }
    if (context.m_restart >= 0) {
        begin_restart(context.m_restart == 1);
    }
}

void device_t::abort_connections()
{
    // Callers hold m_mutex. abort only shuts sockets down, so connections stay in the set until
    // their own threads detach them.
    for (connection_t* connection : m_connections) {
        connection->abort();
    }
}

void device_t::start_bootloader()
{
    boot_identity_t identity;
    // The identity is read again so the boot loader sees a product identifier set after
    // construction.
    m_pinstrument->boot_identity(identity);
    m_pbootloader->start(std::move(identity));
    m_firmware = firmware_t::bootloader;
}

void device_t::begin_restart(bool into_bootloader)
{
    // A request while another is pending, or during destruction, is ignored. So is a boot loader
    // restart on a model without one.
    if (m_restart_pending || m_stopping || (into_bootloader && !m_pbootloader)) {
        return;
    }
    // The thread of the last restart has finished its work; only its end is left to wait for.
    if (m_restart_thread.joinable()) {
        m_restart_thread.join();
    }
    // Set before the thread exists and cleared by it at the end under m_mutex. While set,
    // enter_bootloader refuses and further restarts are ignored.
    m_restart_pending = true;
    m_restart_thread = std::thread([this, into_bootloader] { run_restart(into_bootloader); });
}

void device_t::run_restart(bool into_bootloader)
{
    // The thread holds m_mutex except during its waits, which release it, so messages and control
    // commands still run while it waits.
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto down_at = clock_t::now() + going_down_after;
    // A true result means m_stopping was seen, and the thread leaves at once without changing the
    // firmware.
    if (m_restart_cv.wait_until(lock, down_at, [this] { return m_stopping; })) {
        return;
    }
    // From here on, attach refuses connections and reachable reports false until the new firmware
    // is up.
    m_firmware = firmware_t::restarting;
    abort_connections();
    // m_restart_time is read only now, so a restart-time set during the first wait still applies.
    const auto up_at = clock_t::now() + m_restart_time;
    if (m_restart_cv.wait_until(lock, up_at, [this] { return m_stopping; })) {
        return;
    }
    if (into_bootloader) {
        start_bootloader();
    } else {
        m_pinstrument->power_on();
        m_firmware = firmware_t::main;
    }
    m_restart_pending = false;
}

device_t::firmware_t device_t::firmware() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmware;
}

bool device_t::reachable() const
{
    return firmware() != firmware_t::restarting;
}

void device_t::set_restart_time(std::chrono::milliseconds time)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_restart_time = time;
}

bool device_t::enter_bootloader(std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pbootloader) {
        error = m_model + " has no boot loader";
        return false;
    }
    // A direct entry is refused while a restart thread is pending, because that thread would later
    // overwrite m_firmware.
    if (m_restart_pending) {
        error = "the instrument is restarting";
        return false;
    }
    // The switch happens at once: connections are cut and the boot loader starts with no
    // restarting phase.
    abort_connections();
    start_bootloader();
    return true;
}

bool device_t::refuse_block(std::uint32_t index, int times, std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pbootloader) {
        error = m_model + " has no boot loader";
        return false;
    }
    // Refusals and drop points can be set whichever firmware is running; they take effect once the
    // boot loader handles blocks.
    m_pbootloader->refuse(index, times);
    return true;
}

bool device_t::drop_at_block(std::uint32_t index, std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pbootloader) {
        error = m_model + " has no boot loader";
        return false;
    }
    m_pbootloader->drop_at(index);
    return true;
}

bool device_t::image(bootloader_instrument_t::image_info_t& info, std::vector<std::uint8_t>* bytes,
                     std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pbootloader) {
        error = m_model + " has no boot loader";
        return false;
    }
    info = m_pbootloader->image_info();
    // The whole image is copied while the lock is held.
    if (bytes != nullptr) {
        *bytes = m_pbootloader->image();
    }
    return true;
}

bool device_t::set_product_id(std::optional<int> product_id, std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pinstrument->set_product_id(product_id, error)) {
        return false;
    }
    boot_identity_t identity;
    // Keeps the boot loader's identity in step with the new product identifier without a restart.
    if (m_pbootloader && m_pinstrument->boot_identity(identity)) {
        m_pbootloader->set_boot_identity(std::move(identity));
    }
    return true;
}

bool device_t::apply_fault(std::string_view spec, std::string& error)
{
    if (!m_faults.apply(spec, error)) {
        return false;
    }
    // A drop fault also cuts every connection now attached, and attach keeps refusing new ones
    // while the fault stays set.
    if (m_faults.get().drop) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        abort_connections();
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
    // Goes to whichever firmware runs now, so a reply set during boot loader mode lands in the
    // boot loader's table.
    return running_instrument().set_reply(query, answer, error);
}

bool device_t::set_load(int channel, double ohms, std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Loads, like clock advances, always go to the main model, even while the boot loader runs.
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
    if (m_faults.get().drop || m_firmware == firmware_t::restarting) {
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
    // The lock is held by one link id, -1 when free. The owner may lock again, but nesting is not
    // counted, so one unlock frees it.
    if (m_lock_owner >= 0 && m_lock_owner != lid) {
        return false;
    }
    m_lock_owner = lid;
    return true;
}

bool device_t::unlock(int lid)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Only the owning link can unlock; any other id gets false and leaves the owner in place.
    if (m_lock_owner != lid) {
        return false;
    }
    m_lock_owner = -1;
    return true;
}

}  // namespace kvr_sim
