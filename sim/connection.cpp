#include "connection.h"

#include <sys/socket.h>

#include <utility>

namespace kvr_sim {

connection_t::connection_t(unique_fd_t fd, std::uint64_t number, std::string peer)
    : fd_(std::move(fd)), number_(number), peer_(std::move(peer))
{
}

void connection_t::abort()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!aborted_) {
            aborted_ = true;
            ::shutdown(fd_.get(), SHUT_RDWR);
        }
    }
    aborted_cv_.notify_all();
}

bool connection_t::aborted() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return aborted_;
}

bool connection_t::sleep_until(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !aborted_cv_.wait_until(lock, until, [this] { return aborted_; });
}

}  // namespace kvr_sim
