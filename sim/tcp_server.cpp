/*
 * Runs a TCP accept loop on its own thread and gives each accepted connection a thread that calls
 * the handler. Entries, each owning a connection, its thread and a done flag, sit in m_entries
 * under m_mutex. The accept loop joins finished ones between accepts, and stop wakes the loop
 * through the pipe, aborts every live connection and joins all threads. Connections beyond
 * m_max_connections are closed as soon as they are accepted.
 */
#include "tcp_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <utility>

namespace kvr_sim {

namespace {

std::string peer_name(const sockaddr_in& sa)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    // The result is the IPv4 text, a colon, and the port in host byte order.
    return std::string(text) + ":" + std::to_string(ntohs(sa.sin_port));
}

}  // namespace

tcp_server_t::tcp_server_t(std::string name, unique_fd_t listener, handler_t handler, std::size_t max_connections)
    : m_name(std::move(name)), m_listener(std::move(listener)), m_handler(std::move(handler)),
      m_max_connections(max_connections)
{
}

tcp_server_t::~tcp_server_t()
{
    stop();
}

std::uint16_t tcp_server_t::port() const
{
    return local_port(m_listener.get());
}

void tcp_server_t::start()
{
    m_accept_thread = std::thread([this] { accept_loop(); });
}

void tcp_server_t::stop()
{
    // The accept thread is joined before the list is emptied, so no entry can be added after the
    // swap. A second stop finds nothing to do.
    if (m_accept_thread.joinable()) {
        m_wake.notify();
        m_accept_thread.join();
    }
    std::list<std::unique_ptr<entry_t>> entries;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        for (auto& entry : m_entries) {
            entry->connection->abort();
        }
        // The threads are joined only after the lock is released.
        entries.swap(m_entries);
    }
    for (auto& entry : entries) {
        entry->thread.join();
    }
}

void tcp_server_t::accept_loop()
{
    for (;;) {
        pollfd fds[2] = {{m_listener.get(), POLLIN, 0}, {m_wake.read_fd(), POLLIN, 0}};
        // The timeout only bounds how long finished threads wait to be joined.
        const int ready = ::poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "kvr_sim: %s: poll failed\n", m_name.c_str());
            return;
        }
        // A readable wake pipe ends the loop even when a client is waiting at the same time.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Threads are reaped on every wakeup, including the one-second timeout.
        reap_finished();
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        sockaddr_in sa {};
        socklen_t len = sizeof sa;
        unique_fd_t fd(::accept4(m_listener.get(), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC));
        // A failed or late accept leaves fd to close itself when the loop continues.
        if (!fd || m_stopped) {
            continue;
        }
        // Here too, fd goes out of scope, so the client's connection is closed at once.
        if (m_entries.size() >= m_max_connections) {
            continue;  // closing it at once tells the client we are full
        }
        set_send_timeout(fd.get(), std::chrono::seconds(10));
        set_no_delay(fd.get());
        auto entry = std::make_unique<entry_t>();
        entry->connection = std::make_unique<connection_t>(std::move(fd), ++m_accepted, peer_name(sa));
        entry_t* raw = entry.get();
        // The thread keeps a raw pointer. The entry stays alive in m_entries until this thread has
        // been joined.
        raw->thread = std::thread([this, raw] {
            m_handler(*raw->connection);
            // The peer learns of the end now, not when the accept loop reaps this thread.
            raw->connection->abort();
            // done is set last, so reap_finished joins only a thread that has nothing left to do.
            raw->done = true;
        });
        m_entries.push_back(std::move(entry));
    }
}

void tcp_server_t::reap_finished()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kvr_sim
