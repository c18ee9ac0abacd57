#pragma once
// Accepts TCP connections and serves each on a thread of its own, so one
// client's slow call never stalls another.
// Shared: start and stop run on the main thread; the connection list is
// guarded by m_mutex against the accept thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "connection.h"
#include "net.h"
#include "unique_fd.h"

namespace kvr_sim {

class tcp_server_t {
public:
    using handler_t = std::function<void(connection_t&)>;

    tcp_server_t(std::string name, unique_fd_t listener, handler_t handler, std::size_t max_connections = 64);
    tcp_server_t(const tcp_server_t&) = delete;
    tcp_server_t& operator=(const tcp_server_t&) = delete;
    ~tcp_server_t();

    std::uint16_t port() const;
    void start();
    // Stops accepting, aborts every connection and joins every thread.
    void stop();

private:
    struct entry_t {
        std::unique_ptr<connection_t> connection;
        std::thread thread;
        std::atomic<bool> done {false};
    };

    void accept_loop();
    void reap_finished();

    std::string m_name;
    unique_fd_t m_listener;
    handler_t m_handler;
    std::size_t m_max_connections;
    wake_pipe_t m_wake;
    std::thread m_accept_thread;
    std::mutex m_mutex;
    std::list<std::unique_ptr<entry_t>> m_entries;
    std::uint64_t m_accepted = 0;
    bool m_stopped = false;
};

}  // namespace kvr_sim
