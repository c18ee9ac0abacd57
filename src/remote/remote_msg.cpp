/*
 * Each handler runs on the worker thread and forwards its arguments to the do_ method of the
 * owning remote_if_t, returning its VISA status unchanged; friendship gives them access to those
 * private methods.
 */
#include "remote/remote_msg.h"

#include "remote/remote_main.h"

int remote_msg_timeout_t::handle(const remote_session_t& session, int& timeout_ms)
{
    return m_premote->do_set_timeout(session, timeout_ms);
}

// Reached through MSG_HANDLE_ALT by get_timeout; timeout_ms is written back to the caller.
int remote_msg_timeout_t::handle_alt(const remote_session_t& session, int& timeout_ms)
{
    return m_premote->do_get_timeout(session, timeout_ms);
}

int remote_msg_find_resource_t::handle(std::vector<std::string>& names)
{
    return m_premote->do_find_resource(names);
}

int remote_msg_open_t::handle(const std::string& name, remote_session_t& session)
{
    return m_premote->do_open(name, session);
}

int remote_msg_close_t::handle(const remote_session_t& session)
{
    return m_premote->do_close(session);
}

int remote_msg_write_t::handle(const remote_session_t& session, const std::string& data)
{
    return m_premote->do_write(session, data);
}

int remote_msg_read_t::handle(const remote_session_t& session, std::string& reply)
{
    return m_premote->do_read(session, reply);
}

// delay_ms arrives as a const reference because the message's argument list declares it const.
int remote_msg_query_t::handle(const remote_session_t& session, const std::string& command, std::string& reply,
                               const int& delay_ms)
{
    return m_premote->do_query(session, command, reply, delay_ms);
}

int remote_msg_resource_available_t::handle(const std::string& name)
{
    return m_premote->do_resource_available(name);
}
