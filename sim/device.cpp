#include "device.h"

#include <utility>

namespace kvr_sim {

namespace {

class context_t final : public message_context_t {
public:
    context_t(command_log_t& log, const std::string& source, output_queue_t& output, const faults_t& faults)
        : log_(log), source_(source), output_(output), faults_(faults),
          ready_at_(std::chrono::steady_clock::now() + faults.delay)
    {
    }

    void log_command(std::string_view command) override { log_.add(source_, command); }
    void answer(std::string bytes) override
    {
        if (!faults_.mute) {
            output_.push(std::move(bytes), ready_at_);
        }
    }

private:
    command_log_t& log_;
    const std::string& source_;
    output_queue_t& output_;
    const faults_t& faults_;
    std::chrono::steady_clock::time_point ready_at_;
};

}  // namespace

device_t::device_t(std::string name, int index, std::string model, std::unique_ptr<instrument_t> instrument,
                   clock_t::time_point epoch)
    : name_(std::move(name)), index_(index), model_(std::move(model)), log_(epoch), instrument_(std::move(instrument))
{
}

void device_t::handle_message(std::string_view message, const std::string& source, output_queue_t& output)
{
    const faults_t faults = faults_.get();
    context_t context(log_, source, output, faults);
    const std::lock_guard<std::mutex> lock(mutex_);
    instrument_->handle_message(message, context);
}

bool device_t::apply_fault(std::string_view spec, std::string& error)
{
    if (!faults_.apply(spec, error)) {
        return false;
    }
    if (faults_.get().drop) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (connection_t* connection : connections_) {
            connection->abort();
        }
    }
    return true;
}

void device_t::set_identity(std::string identity)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    instrument_->set_identity(std::move(identity));
}

bool device_t::set_reply(const std::string& query, const std::string& answer, std::string& error)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return instrument_->set_reply(query, answer, error);
}

bool device_t::attach(connection_t& connection)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Checked under mutex_, so a drop either sees this connection or is seen here.
    if (faults_.get().drop) {
        return false;
    }
    connections_.insert(&connection);
    return true;
}

void device_t::detach(connection_t& connection)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(&connection);
}

void device_t::link_opened()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++links_;
}

void device_t::link_closed()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    --links_;
}

int device_t::links() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return links_;
}

bool device_t::try_lock(int lid)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (lock_owner_ >= 0 && lock_owner_ != lid) {
        return false;
    }
    lock_owner_ = lid;
    return true;
}

bool device_t::unlock(int lid)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (lock_owner_ != lid) {
        return false;
    }
    lock_owner_ = -1;
    return true;
}

}  // namespace kvr_sim
