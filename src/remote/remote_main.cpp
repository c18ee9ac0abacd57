/*
 * Wraps the VISA calls behind a message-passing worker. Each public method sends its message
 * through m_msg_manager with MSG_HANDLE (MSG_HANDLE_ALT to read the time-out) and returns the
 * status its handler produced; the handler, run by the worker thread the constructor starts, calls
 * the do_ method of the same name. Writes and reads feed count_result, which keeps one failure
 * count each and calls the owner's callback after a run of failures.
 */
#include "remote/remote_main.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <map>

#include "nsp_src/lib/thd/lib_thd_msg.h"
#include "nsp_src/lib/thd/lib_thd_worker.h"
#include "visa/visa.h"

namespace {

// Passed to viFindRsrc to select the USB and TCPIP instrument resources.
const char* const SEARCH_EXPRESSION = "(USB|TCPIP)?*INSTR";

const std::map<int, const char*>& status_texts()
{
    // Built once on first call; statuses not listed here are logged as unknown.
    static const std::map<int, const char*> texts = {
        {VI_SUCCESS, "success"},
        {VI_ERROR_INV_OBJECT, "The given session reference is invalid."},
        {VI_ERROR_NSUP_OPER,
         "The given sesn does not support this operation. For VISA, this operation is supported only by the "
         "Default Resource Manager session."},
        {VI_ERROR_INV_RSRC_NAME, "Invalid resource reference specified. Parsing error."},
        {VI_ERROR_RSRC_NFOUND, "Insufficient location information or resource not present in the system."},
        {VI_ERROR_ALLOC, "Insufficient system resources to parse the string."},
        {VI_ERROR_LIBRARY_NFOUND, "A code library required by VISA could not be located or loaded."},
        {VI_ERROR_INTF_NUM_NCONFIG, "The interface type is valid, but the specified interface number is not configured."},
    };
    return texts;
}

}  // namespace

std::string remote_status_log_line(int status)
{
    const auto& texts = status_texts();
    const auto it = texts.find(status);
    return std::string("_printf_vistatus: status = ") + (it == texts.end() ? "unkown error" : it->second);
}

remote_if_t::remote_if_t()
    : m_timeout_msg(this),
      m_find_resource_msg(this),
      m_open_msg(this),
      m_close_msg(this),
      m_write_msg(this),
      m_read_msg(this),
      m_query_msg(this),
      m_resource_available_msg(this)
{
    ViSession rm = VI_NULL;
    // The resource manager session used by open, search and availability checks; its status is
    // checked only by assert.
    const ViStatus status = viOpenDefaultRM(&rm);
    assert(status == VI_SUCCESS);
    m_rm_session = rm;

    // Registration must finish before the thread below starts, since the thread is handed the
    // manager by reference.
    m_msg_manager.register_msg(m_timeout_msg);
    m_msg_manager.register_msg(m_find_resource_msg);
    m_msg_manager.register_msg(m_open_msg);
    m_msg_manager.register_msg(m_close_msg);
    m_msg_manager.register_msg(m_write_msg);
    m_msg_manager.register_msg(m_read_msg);
    m_msg_manager.register_msg(m_query_msg);
    m_msg_manager.register_msg(m_resource_available_msg);
    // The worker holds the manager and stop flag by reference; the destructor joins it before
    // either member is destroyed.
    m_thread = std::thread(nsp::thd::serve_messages, std::ref(m_msg_manager), std::ref(m_stop), "remote",
                           WORKER_TIMEOUT_MS);
}

remote_if_t::~remote_if_t()
{
    // The worker is stopped and joined before the manager session is closed, so no VISA call can
    // still be running on it; clearing the callback last releases whatever it captured.
    m_stop = true;
    m_thread.join();
    viClose(m_rm_session);
    set_notify(nullptr);
}

int remote_if_t::open(const std::string& name, remote_session_t& session)
{
    return m_open_msg.send(nsp::thd::MSG_HANDLE, name, session);
}

int remote_if_t::close(remote_session_t session)
{
    return m_close_msg.send(nsp::thd::MSG_HANDLE, session);
}

int remote_if_t::write(remote_session_t session, const std::string& data)
{
    return m_write_msg.send(nsp::thd::MSG_HANDLE, session, data);
}

int remote_if_t::read(remote_session_t session, std::string& reply)
{
    return m_read_msg.send(nsp::thd::MSG_HANDLE, session, reply);
}

int remote_if_t::query(remote_session_t session, const std::string& command, std::string& reply, int delay_ms)
{
    return m_query_msg.send(nsp::thd::MSG_HANDLE, session, command, reply, delay_ms);
}

int remote_if_t::set_timeout(remote_session_t session, int timeout_ms)
{
    return m_timeout_msg.send(nsp::thd::MSG_HANDLE, session, timeout_ms);
}

int remote_if_t::get_timeout(remote_session_t session, int& timeout_ms)
{
    return m_timeout_msg.send(nsp::thd::MSG_HANDLE_ALT, session, timeout_ms);
}

int remote_if_t::find_resource(std::vector<std::string>& names)
{
    return m_find_resource_msg.send(nsp::thd::MSG_HANDLE, names);
}

int remote_if_t::resource_available(const std::string& name)
{
    return m_resource_available_msg.send(nsp::thd::MSG_HANDLE, name);
}

bool remote_if_t::more_follows(int status)
{
    return status == VI_SUCCESS_MAX_CNT;
}

void remote_if_t::set_notify(notify_t notify)
{
    std::lock_guard<std::mutex> lock(m_notify_mutex);
    m_notify = std::move(notify);
}

void remote_if_t::count_result(std::atomic<int>& failures, int status)
{
    // Completion codes such as "more data follows" are answers, not failures.
    if (status >= VI_SUCCESS) {
        failures = 0;
        return;
    }
    // Example: five failures in a row stay silent; the sixth reaches the threshold of 6 and
    // notifies. Any success in between resets the count.
    if (++failures < FAILURES_BEFORE_NOTIFY) {
        return;
    }
    // The callback is copied under the lock and called outside it, so it may call set_notify
    // itself without deadlock.
    notify_t notify;
    {
        std::lock_guard<std::mutex> lock(m_notify_mutex);
        notify = m_notify;
    }
    if (notify) {
        // Reset only when someone is told: with no callback the count keeps rising, and the first
        // failure after a callback is set notifies at once.
        failures = 0;
        notify(PLIB_REMOTE_NOTIFY_COMM_FAILED);
    }
}

int remote_if_t::do_open(const std::string& name, remote_session_t& session)
{
    ViSession opened = VI_NULL;
    const ViStatus status = viOpen(m_rm_session, name.c_str(), VI_NO_LOCK, 0, &opened);
    session = opened;
    return status;
}

int remote_if_t::do_close(remote_session_t session)
{
    return viClose(session);
}

int remote_if_t::do_write(remote_session_t session, const std::string& data)
{
    ViUInt32 written = 0;
    const ViStatus status = viWrite(session, reinterpret_cast<ViConstBuf>(data.data()),
                                    static_cast<ViUInt32>(data.size()), &written);
    count_result(m_write_failures, status);
    return status;
}

int remote_if_t::do_read(remote_session_t session, std::string& reply)
{
    // A read that fills all 300 bytes returns the completion status more_follows recognizes; the
    // rest of the answer needs another read.
    char buffer[READ_SIZE];
    ViUInt32 got = 0;
    const ViStatus status = viRead(session, reinterpret_cast<ViPBuf>(buffer), READ_SIZE, &got);
    reply.assign(buffer, got);
    count_result(m_read_failures, status);
    return status;
}

int remote_if_t::do_query(remote_session_t session, const std::string& command, std::string& reply, int delay_ms)
{
    const int status = do_write(session, command);
    // The failed write has already been counted by do_write; skipping the read keeps it from
    // adding a read failure as well.
    if (status < VI_SUCCESS) {
        return status;
    }
    if (delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    return do_read(session, reply);
}

int remote_if_t::do_set_timeout(remote_session_t session, int timeout_ms)
{
    // Goes through ViUInt32, so a negative time-out wraps to a large unsigned value; the status is
    // logged to stdout and flushed on every call.
    const ViStatus status = viSetAttribute(session, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(static_cast<ViUInt32>(timeout_ms)));
    std::printf("%s\n", remote_status_log_line(status).c_str());
    std::fflush(stdout);
    return status;
}

int remote_if_t::do_get_timeout(remote_session_t session, int& timeout_ms)
{
    ViUInt32 value = 0;
    const ViStatus status = viGetAttribute(session, VI_ATTR_TMO_VALUE, &value);
    if (status >= VI_SUCCESS) {
        timeout_ms = static_cast<int>(value);
    }
    return status;
}

int remote_if_t::do_find_resource(std::vector<std::string>& names)
{
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar description[VI_FIND_BUFLEN] = {};
    // viFindRsrc puts the first match into description and the total into count; the rest come
    // from viFindNext.
    const ViStatus status = viFindRsrc(m_rm_session, SEARCH_EXPRESSION, &list, &count, description);
    if (status < VI_SUCCESS) {
        return status;
    }
    if (count == 0) {
        viClose(list);
        return status;
    }
    for (ViUInt32 i = 0; i < count; ++i) {
        // The first pass uses the name viFindRsrc already gave; a failed viFindNext ends the scan
        // with the names found so far.
        if (i > 0 && viFindNext(list, description) < VI_SUCCESS) {
            break;
        }
        // Each candidate is trial-opened, so listed instruments that cannot be opened now are left
        // out.
        if (do_resource_available(description) == 1) {
            names.emplace_back(description);
        }
    }
    // On this path the result is the status of closing the list, not of the search.
    return viClose(list);
}

int remote_if_t::do_resource_available(const std::string& name)
{
    ViUInt16 type = 0;
    ViUInt16 number = 0;
    // viParseRsrc checks the name's syntax before the trial open below; either failure gives 0.
    if (viParseRsrc(m_rm_session, name.c_str(), &type, &number) < VI_SUCCESS) {
        return 0;
    }
    ViSession trial = VI_NULL;
    if (viOpen(m_rm_session, name.c_str(), VI_NO_LOCK, 0, &trial) < VI_SUCCESS) {
        return 0;
    }
    viClose(trial);
    return 1;
}
