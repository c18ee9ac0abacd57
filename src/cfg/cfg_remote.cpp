/*
 * Implements one instrument entry. connect(on) takes the resource under m_mutex, opens a session
 * through the remote service, records it, hands it to the driver and sets its timeout, then
 * identifies the instrument. A power supply is asked "*IDN?", with the private model query as a
 * fallback; it must report the expected model before its identity is stored and its outputs are
 * switched off. An upgradable instrument must instead answer the product-ID query. m_connect_mutex
 * serializes whole connects and the destructor, while m_mutex is held only briefly around field
 * access, never across remote calls, so getters on other threads don't wait on the instrument.
 */
#include "cfg/cfg_remote.h"

#include <algorithm>
#include <chrono>
#include <cassert>
#include <cstdio>
#include <stdexcept>

#include "cfg/cfg_resource_mngr.h"

namespace {

const char* const BLANKS = " \t\n\r";
constexpr std::size_t IDN_TOKENS = 4;
constexpr std::size_t LONGEST_MODEL = 10; // a longer token with the family mark is a serial number
constexpr std::size_t FAMILY_PREFIX_SIZE = 3;

// fwrite writes the whole text, embedded nulls included. The flush makes each message appear at
// once, even when stdout is buffered.
void print_line(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ASCII only: the locale must not decide what an instrument's reply means.
std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Upper-casing first makes the family marks match in any case, so "kvr" counts as well.
bool names_family(const std::string& token)
{
    const std::string copy = upper(token);
    return copy.find("KVR") != std::string::npos || copy.find("KVT") != std::string::npos;
}

// A family-marked token fills model or serial only while one of them is still empty; after that it
// falls through to the checks below. The length decides which: "KVROrca-B" has 9 characters, at
// most 10, so it is the model, while a 12-character marked token is the serial number.
void classify_token(const std::string& token, cfg_device_identity_t& identity)
{
    if ((identity.model.empty() || identity.serial_number.empty()) && names_family(token)) {
        (token.size() <= LONGEST_MODEL ? identity.model : identity.serial_number) = token;
        return;
    }
    if (std::count(token.begin(), token.end(), '.') >= 3) {
        identity.version = token;
        return;
    }
    // Makers come first in the reply: text after the serial number is not one.
    if (identity.serial_number.empty() && identity.manufacturer.empty()) {
        identity.manufacturer = token;
    }
}

void parse_idn_reply(std::string reply, cfg_device_identity_t& identity)
{
    // The final character is taken for the terminator and becomes the last
    // separator, so a reply that arrives without one loses its last character.
    if (reply.find_last_not_of(BLANKS) == std::string::npos) {
        // An empty or all-blank reply gets a separator of its own, so the loop still finds a comma
        // and yields one blank token.
        reply += ',';
    } else {
        reply.back() = ',';
    }
    std::size_t start = 0;
    for (std::size_t taken = 0; taken < IDN_TOKENS; ++taken) {
        const std::size_t comma = reply.find(',', start);
        if (comma == std::string::npos) {
            break;
        }
        classify_token(reply.substr(start, comma - start), identity);
        start = comma + 1;
    }
}

} // namespace

cfg_remote_t::cfg_remote_t(drv_if_t* pdrv, remote_if_t* premote)
    : m_pdrv(pdrv)
    , m_premote(premote)
{
}

cfg_remote_t::~cfg_remote_t()
{
    // Taking the connect lock first means the destructor never closes a session that a running
    // connect is still opening or identifying.
    std::lock_guard<std::mutex> connecting(m_connect_mutex);
    if (m_connected != 0 && m_premote != nullptr) {
        m_premote->close(m_session);
    }
}

void cfg_remote_t::set_resource(const std::string& resource)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resource = resource;
}

std::string cfg_remote_t::get_resource() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resource;
}

cfg_resource_snapshot_t cfg_remote_t::get_resource_snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    cfg_resource_snapshot_t snapshot;
    snapshot.resource = m_resource;
    snapshot.opened = m_opened;
    snapshot.connected = m_connected;
    snapshot.session = m_session;
    return snapshot;
}

void cfg_remote_t::set_model(const std::string& model)
{
    assert(!model.empty());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_model = model;
}

std::string cfg_remote_t::get_model() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model;
}

void cfg_remote_t::get_identity(cfg_device_identity_t& identity) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    identity = m_identity;
}

std::string cfg_remote_t::get_manufacturer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_identity.manufacturer;
}

std::string cfg_remote_t::get_identity_model() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_identity.model;
}

std::string cfg_remote_t::get_serial_number() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_identity.serial_number;
}

std::string cfg_remote_t::get_version() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_identity.version;
}

std::string cfg_remote_t::strip_family_prefix(const std::string& model)
{
    // Three or fewer characters give an empty string, which never equals the non-empty expected
    // model.
    return model.size() <= FAMILY_PREFIX_SIZE ? std::string() : model.substr(FAMILY_PREFIX_SIZE);
}

remote_session_t cfg_remote_t::session() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

// Remote calls run outside m_mutex, which is taken only to read or record state around them.
int cfg_remote_t::connect(plib_switch_t sw)
{
    assert(m_pdrv != nullptr && m_premote != nullptr);
    std::lock_guard<std::mutex> connecting(m_connect_mutex);
    if (sw == PLIB_SWITCH_ON) {
        std::string resource;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_connected != 0) {
                return CFG_CONNECT_ALREADY_CONNECTED;
            }
            resource = m_resource;
        }
        remote_session_t opened = 0;
        // On failure nothing has been recorded, so the entry stays disconnected.
        if (m_premote->open(resource, opened) < 0) {
            return CFG_CONNECT_REMOTE_FAILED;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_opened = 1;
            m_connected = 1;
            m_session = opened;
        }
        m_pdrv->set_session(opened);
        m_premote->set_timeout(opened, SESSION_TIMEOUT_MS);
        // Even when identification fails, the session stays open and recorded as connected, so the
        // caller must switch it off.
        return identify();
    }

    remote_session_t current = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_connected == 0) {
            return CFG_CONNECT_NOT_CONNECTED;
        }
        current = m_session;
    }
    // If close fails, the state is left untouched and the entry still counts as connected.
    if (m_premote->close(current) < 0) {
        return CFG_CONNECT_REMOTE_FAILED;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_opened is deliberately left set: it records that a session was ever opened.
        m_connected = 0;
        m_session = 0;
    }
    m_pdrv->set_session(0);
    return CFG_CONNECT_OK;
}

// Only power supplies are checked against the expected model. Other drivers pass either on a valid
// product ID or without any check at all.
int cfg_remote_t::identify()
{
    if (m_pdrv->is_power_supply()) {
        return identify_power_supply();
    }
    // An instrument in boot mode answers nothing but its product identifier.
    if (m_pdrv->support_upgrade()) {
        if (query_product_id() < 0) {
            print_line("the device is not power supply!");
            return CFG_CONNECT_IDENTIFY_FAILED;
        }
        return CFG_CONNECT_OK;
    }
    return CFG_CONNECT_OK; // commander: whatever answers is welcome
}

int cfg_remote_t::identify_power_supply()
{
    cfg_device_identity_t parsed;
    if (!query_device_identity(parsed)) {
        print_line("get device information fail!");
        return CFG_CONNECT_IDENTIFY_FAILED;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        assert(!m_model.empty());
        // The comparison and the store share one lock, so a mismatch leaves the previously stored
        // identity in place.
        if (strip_family_prefix(parsed.model) != m_model) {
            print_line("model is not match, expect " + m_model + ", but device is " + parsed.model + "!");
            return CFG_CONNECT_IDENTIFY_FAILED;
        }
        m_identity = parsed;
    }
    // This runs outside m_mutex, because the driver calls go to the instrument.
    put_into_safe_state();
    return CFG_CONNECT_OK;
}

void cfg_remote_t::put_into_safe_state()
{
    // Both the output and the list run are switched off on each channel the driver reports.
    for (const plib_ch_t ch : m_pdrv->get_channels()) {
        m_pdrv->set_output(ch, PLIB_SWITCH_OFF);
        m_pdrv->set_list_run(ch, PLIB_SWITCH_OFF);
    }
}

bool cfg_remote_t::query_device_identity(cfg_device_identity_t& identity)
{
    identity = cfg_device_identity_t();
    std::string reply;
    const bool answered = query_whole("*IDN?\n", reply, IDN_DELAY_MS) >= 0;
    if (answered) {
        parse_idn_reply(reply, identity);
    }
    // A reply without a model falls back to the private query, except for SILENT_MAKER. A query
    // that failed also has an empty manufacturer, so it takes the fallback too.
    if (identity.model.empty() && identity.manufacturer != SILENT_MAKER) {
        identity.model = query_private_model();
    }
    return answered;
}

int cfg_remote_t::query_whole(const std::string& command, std::string& reply, int delay_ms)
{
    const remote_session_t current = session();
    // The caller gets the first query's status and reply; whatever is drained afterwards is only
    // counted and dropped.
    const int status = m_premote->query(current, command, reply, delay_ms);
    // Instruments that keep unread output would hand the rest to the next
    // query; the bounds keep an instrument that never stops talking from
    // holding the connect.
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(DISCARD_MAX_MS);
    std::size_t dropped = 0;
    int rest_status = status;
    std::string rest;
    // Draining stops when the service reports no more output, after DISCARD_MAX_BYTES bytes, or
    // once DISCARD_MAX_MS has passed.
    while (remote_if_t::more_follows(rest_status) && dropped < DISCARD_MAX_BYTES
        && std::chrono::steady_clock::now() < give_up_at) {
        rest_status = m_premote->read(current, rest);
        dropped += rest.size();
    }
    return status;
}

std::string cfg_remote_t::query_private_model()
{
    std::string reply;
    if (query_whole("IDN-HLVN-PRI?\n", reply, PRIVATE_QUERY_DELAY_MS) < 0) {
        return std::string();
    }
    // The mark is found in any case, but the code is returned as the
    // instrument wrote it: every model code has lower-case letters, and an
    // upper-cased one could never equal the expected model.
    const std::string copy = upper(reply);
    // The search runs on the upper-cased copy, but the text is cut from the original reply, so
    // positions line up. For example, "xxKVROrca-B\r\n" has its mark at 2 and its last non-blank
    // at 10, which yields "KVROrca-B".
    std::size_t start = copy.find("KVR");
    if (start == std::string::npos) {
        start = copy.find("KVT");
    }
    if (start == std::string::npos) {
        // Without a family mark, the whole reply is returned, minus trailing blanks.
        start = 0;
    }
    const std::size_t last = reply.find_last_not_of(BLANKS);
    // A reply that is all blanks after the mark returns empty.
    if (last == std::string::npos || last < start) {
        return std::string();
    }
    return reply.substr(start, last - start + 1);
}

std::int32_t cfg_remote_t::query_product_id()
{
    std::string reply;
    if (query_whole("SYSTEM:PRODUCT:ID?\n", reply, PRIVATE_QUERY_DELAY_MS) < 0) {
        return -1;
    }
    int id = -1;
    try {
        // stoi skips leading whitespace and stops at the first non-digit, so "850\n" reads as 850.
        id = std::stoi(reply);
    } catch (const std::invalid_argument& error) {
        print_line(std::string("Invalid argument exception caught: ") + error.what());
        return -1;
    } catch (const std::out_of_range& error) {
        print_line(std::string("Out of range exception caught: ") + error.what());
        return -1;
    }
    // Only values inside the accepted ranges pass, so 560 gives -1.
    return is_product_id_accepted(id) ? id : -1;
}

bool cfg_remote_t::is_product_id_accepted(std::int64_t id)
{
    return (id >= 60 && id <= 559) || (id >= 600 && id <= 659) || (id >= 800 && id <= 899)
        || (id >= 1300 && id <= 1399);
}

void cfg_remote_t::list_resources(std::vector<std::string>& resources)
{
    // These four resource methods delegate to the process-wide manager and use no state of this
    // entry.
    cfg_resource_mngr_t::instance().list_resources(resources);
}

void cfg_remote_t::list_resources_and_rearm(std::vector<std::string>& resources)
{
    cfg_resource_mngr_t::instance().list_resources_and_rearm(resources);
}

bool cfg_remote_t::add_resource(const std::string& resource)
{
    return cfg_resource_mngr_t::instance().add_resource(resource);
}

bool cfg_remote_t::remove_resource(const std::string& resource)
{
    return cfg_resource_mngr_t::instance().remove_resource(resource);
}
