/*
 * Declares one message class per remote operation, each pairing the remote_msg_t back pointer with
 * nsp::thd::msg_t over the operation's arguments. remote_if_t constructs each with itself,
 * registers it with its manager and sends it; the override of handle, and for the time-out also
 * handle_alt, is what runs on the worker thread.
 */
#pragma once
// The messages of the remote service: one per operation, each run on the
// service's "remote" worker thread.

#include <cstdint>
#include <string>
#include <vector>

#include "nsp_src/lib/thd/lib_thd_msg.h"

// Forward declared: remote_main.h includes this header, so the full class is used only in the
// source file.
class remote_if_t;

// A VISA session handle as the callers keep it.
using remote_session_t = std::uint32_t;

class remote_msg_t {
public:
    explicit remote_msg_t(remote_if_t* premote) : m_premote(premote) {}

protected:
    // The owning service, not owned here; the service holds each message as a member, so the
    // pointer lives as long as the message.
    remote_if_t* m_premote;
};

// handle sets the time-out, handle_alt reads it.
class remote_msg_timeout_t : public remote_msg_t, public nsp::thd::msg_t<const remote_session_t, int> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(const remote_session_t& session, int& timeout_ms) override;
    int handle_alt(const remote_session_t& session, int& timeout_ms) override;
};

class remote_msg_find_resource_t : public remote_msg_t, public nsp::thd::msg_t<std::vector<std::string>> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(std::vector<std::string>& names) override;
};

class remote_msg_open_t : public remote_msg_t, public nsp::thd::msg_t<const std::string, remote_session_t> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(const std::string& name, remote_session_t& session) override;
};

class remote_msg_close_t : public remote_msg_t, public nsp::thd::msg_t<const remote_session_t> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(const remote_session_t& session) override;
};

class remote_msg_write_t : public remote_msg_t, public nsp::thd::msg_t<const remote_session_t, const std::string> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(const remote_session_t& session, const std::string& data) override;
};

class remote_msg_read_t : public remote_msg_t, public nsp::thd::msg_t<const remote_session_t, std::string> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(const remote_session_t& session, std::string& reply) override;
};

// As in the other messages, const arguments are inputs and the non-const reply is the handler's
// output.
class remote_msg_query_t
    : public remote_msg_t,
      public nsp::thd::msg_t<const remote_session_t, const std::string, std::string, const int> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(const remote_session_t& session, const std::string& command, std::string& reply,
               const int& delay_ms) override;
};

class remote_msg_resource_available_t : public remote_msg_t, public nsp::thd::msg_t<const std::string> {
public:
    using remote_msg_t::remote_msg_t;

protected:
    int handle(const std::string& name) override;
};
