// The C entry points. Each validates its handles and pointers, then hands
// over to the registry, the resource list or the session's transport.

#include <cstdio>
#include <cstring>
#include <string>

#include "visa/visa.h"
#include "visa/visa_attributes.h"
#include "visa/visa_pattern.h"
#include "visa/visa_registry.h"
#include "visa/visa_resource_list.h"
#include "visa/visa_rsrc_name.h"
#include "visa/visa_status_text.h"
#include "visa/visa_transport.h"

// Gives each entry point C linkage and keeps it visible from the shared library even when other
// symbols are hidden by default.
#define VISA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each new instrument session starts with this time-out in milliseconds, and viOpen also uses it
// to bound the initial connect.
constexpr ViUInt32 DEFAULT_TIMEOUT_MS = 2000;

visa_registry_t& registry()
{
    return visa_registry_t::instance();
}

// The caller's buffer is taken to hold VI_FIND_BUFLEN characters, so a longer name is cut to
// VI_FIND_BUFLEN - 1 and always terminated. A null out is skipped, which lets viParseRsrc pass
// null for the text outputs it does not want.
void copy_name(ViChar* out, const std::string& name)
{
    if (out) {
        const std::size_t length = std::min<std::size_t>(name.size(), VI_FIND_BUFLEN - 1);
        std::memcpy(out, name.data(), length);
        out[length] = '\0';
    }
}

// The instrument leaves the registry first, so new calls with this handle fail at once. Then its
// I/O lock is taken before the transport is dropped, so calls that were waiting for that lock find
// a null transport and report VI_ERROR_INV_OBJECT. A handle that is not an instrument, or that
// another close removed first, gives VI_ERROR_INV_OBJECT.
ViStatus close_instr(ViObject handle)
{
    auto instr = registry().find_as<visa_instr_t>(handle);
    if (!instr || !registry().remove(handle)) {
        return VI_ERROR_INV_OBJECT;
    }
    std::unique_lock<std::mutex> io(instr->io_mutex, std::try_to_lock);
    if (!io.owns_lock()) {
        // Another thread waits on the instrument: wake it rather than wait out its time-out.
        if (auto* transport = instr->transport.get()) {
            transport->interrupt();
        }
        // Blocks until the interrupted call returns and releases the lock, so the transport is
        // never destroyed while an I/O call is using it.
        io.lock();
    }
    instr->transport.reset();
    return VI_SUCCESS;
}

}  // namespace

// Each call makes a separate resource manager; instruments and find lists opened through its
// handle are closed together with it in viClose.
VISA_EXPORT ViStatus viOpenDefaultRM(ViPSession vi)
{
    if (!vi) {
        return VI_ERROR_USER_BUF;
    }
    *vi = registry().add(std::make_shared<visa_rm_t>());
    return VI_SUCCESS;
}

VISA_EXPORT ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[])
{
    // The outputs are cleared first, so the caller sees VI_NULL and 0 after any failure.
    if (vi) {
        *vi = VI_NULL;
    }
    if (retCnt) {
        *retCnt = 0;
    }
    if (!registry().find_as<visa_rm_t>(sesn)) {
        return VI_ERROR_INV_OBJECT;
    }
    // A null expression is handled like a malformed one.
    const auto pattern = expr ? visa_pattern_t::compile(expr) : nullptr;
    if (!pattern) {
        return VI_ERROR_INV_EXPR;
    }
    auto list = std::make_shared<visa_find_list_t>();
    list->rm = sesn;
    for (auto& name : visa_known_resources()) {
        if (pattern->matches(name)) {
            list->names.push_back(std::move(name));
        }
    }
    if (list->names.empty()) {
        return VI_ERROR_RSRC_NFOUND;
    }
    // The first match goes out at once through desc, so next starts at 1. Example: three matches
    // give retCnt 3; two viFindNext calls return the second and third names, and a third call
    // returns VI_ERROR_RSRC_NFOUND.
    copy_name(desc, list->names.front());
    list->next = 1;
    if (retCnt) {
        *retCnt = static_cast<ViUInt32>(list->names.size());
    }
    const ViFindList handle = registry().add(list);
    if (vi) {
        *vi = handle;
    } else {
        // With nowhere to return the handle, the list is dropped again; the caller still gets the
        // first match and the count, and no object stays behind.
        registry().remove(handle);
    }
    return VI_SUCCESS;
}

VISA_EXPORT ViStatus viFindNext(ViFindList vi, ViChar desc[])
{
    auto list = registry().find_as<visa_find_list_t>(vi);
    if (!list) {
        return VI_ERROR_INV_OBJECT;
    }
    // The lock keeps two threads sharing one list from reading and advancing next at the same
    // time.
    std::lock_guard<std::mutex> lock(list->mutex);
    if (list->next >= list->names.size()) {
        return VI_ERROR_RSRC_NFOUND;
    }
    copy_name(desc, list->names[list->next++]);
    return VI_SUCCESS;
}

// Only the outputs with non-null pointers are filled, and the alias is always the empty string.
VISA_EXPORT ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                                   ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[])
{
    if (!registry().find_as<visa_rm_t>(rmSesn)) {
        return VI_ERROR_INV_OBJECT;
    }
    const auto name = rsrcName ? visa_parse_rsrc_name(rsrcName) : std::nullopt;
    if (!name) {
        return VI_ERROR_INV_RSRC_NAME;
    }
    if (intfType) {
        *intfType = name->intf_type;
    }
    if (intfNum) {
        *intfNum = name->board;
    }
    copy_name(rsrcClass, name->rsrc_class);
    copy_name(expandedUnaliasedName, name->canonical());
    copy_name(aliasIfExists, "");
    return VI_SUCCESS;
}

VISA_EXPORT ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum)
{
    return viParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
}

VISA_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 /*timeout*/, ViPSession vi)
{
    if (vi) {
        *vi = VI_NULL;
    }
    if (!registry().find_as<visa_rm_t>(sesn)) {
        return VI_ERROR_INV_OBJECT;
    }
    // An invalid resource manager is reported before a missing output pointer.
    if (!vi) {
        return VI_ERROR_USER_BUF;
    }
    const auto parsed = name ? visa_parse_rsrc_name(name) : std::nullopt;
    if (!parsed) {
        return VI_ERROR_INV_RSRC_NAME;
    }
    // Locks are not kept: every session of ours has the instrument to itself anyway.
    if ((mode & ~static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG)) != 0) {
        // Any bit outside the exclusive-lock, shared-lock and load-config flags lands here; those
        // three are accepted and then ignored.
        return VI_ERROR_INV_ACC_MODE;
    }
    auto instr = std::make_shared<visa_instr_t>();
    instr->rm = sesn;
    instr->name = *parsed;
    // The timeout argument is not used: both the session time-out and the connect bound come from
    // DEFAULT_TIMEOUT_MS.
    instr->io.timeout_ms = DEFAULT_TIMEOUT_MS;
    // A raw socket has no END: its answers end at their line feed.
    instr->io.term_char_enabled = parsed->rsrc_class == "SOCKET";
    ViStatus status = VI_SUCCESS;
    instr->transport = visa_open_transport(*parsed, DEFAULT_TIMEOUT_MS, status);
    if (!instr->transport) {
        // A transport that fails without setting a status is reported as the resource not being
        // found.
        return status == VI_SUCCESS ? VI_ERROR_RSRC_NFOUND : status;
    }
    *vi = registry().add(instr);
    return VI_SUCCESS;
}

// Instruments close through close_instr, and a resource manager takes its instruments and find
// lists with it; any other registered object, such as a find list, is simply removed.
VISA_EXPORT ViStatus viClose(ViObject vi)
{
    if (registry().find_as<visa_instr_t>(vi)) {
        return close_instr(vi);
    }
    if (registry().find_as<visa_rm_t>(vi)) {
        // children_of returns a copy taken under the registry lock, so this loop can remove
        // entries without disturbing its own iteration.
        for (const ViObject child : registry().children_of(vi)) {
            if (registry().find_as<visa_instr_t>(child)) {
                close_instr(child);
            } else {
                registry().remove(child);
            }
        }
        registry().remove(vi);
        return VI_SUCCESS;
    }
    return registry().remove(vi) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

VISA_EXPORT ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    // retCnt is zeroed first, so it reads 0 after every early failure.
    if (retCnt) {
        *retCnt = 0;
    }
    auto instr = registry().find_as<visa_instr_t>(vi);
    if (!instr) {
        return VI_ERROR_INV_OBJECT;
    }
    if (!buf && cnt > 0) {
        return VI_ERROR_USER_BUF;
    }
    // The settings are copied before waiting for the I/O lock, so the call uses the values that
    // were in force when it was made.
    const visa_io_settings_t io = instr->io_settings();
    std::lock_guard<std::mutex> lock(instr->io_mutex);
    if (!instr->transport) {
        return VI_ERROR_INV_OBJECT;  // closed while we waited
    }
    ViUInt32 written = 0;
    const ViStatus status = instr->transport->write(buf, cnt, written, io);
    // The count is passed back whatever the status is, so a partial transfer that ends in an error
    // is still reported.
    if (retCnt) {
        *retCnt = written;
    }
    return status;
}

VISA_EXPORT ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (retCnt) {
        *retCnt = 0;
    }
    auto instr = registry().find_as<visa_instr_t>(vi);
    if (!instr) {
        return VI_ERROR_INV_OBJECT;
    }
    if (!buf && cnt > 0) {
        return VI_ERROR_USER_BUF;
    }
    const visa_io_settings_t io = instr->io_settings();
    std::lock_guard<std::mutex> lock(instr->io_mutex);
    if (!instr->transport) {
        return VI_ERROR_INV_OBJECT;
    }
    ViUInt32 got = 0;
    // As in viWrite, got is passed back even when the status is an error.
    const ViStatus status = instr->transport->read(buf, cnt, got, io);
    if (retCnt) {
        *retCnt = got;
    }
    return status;
}

VISA_EXPORT ViStatus viClear(ViSession vi)
{
    auto instr = registry().find_as<visa_instr_t>(vi);
    if (!instr) {
        return VI_ERROR_INV_OBJECT;
    }
    const visa_io_settings_t io = instr->io_settings();
    std::lock_guard<std::mutex> lock(instr->io_mutex);
    // A null transport means close_instr ran while this call waited for the lock.
    return instr->transport ? instr->transport->clear(io) : VI_ERROR_INV_OBJECT;
}

VISA_EXPORT ViStatus viReadSTB(ViSession vi, ViPUInt16 status)
{
    auto instr = registry().find_as<visa_instr_t>(vi);
    if (!instr) {
        return VI_ERROR_INV_OBJECT;
    }
    if (!status) {
        return VI_ERROR_USER_BUF;
    }
    const visa_io_settings_t io = instr->io_settings();
    std::lock_guard<std::mutex> lock(instr->io_mutex);
    return instr->transport ? instr->transport->read_stb(*status, io) : VI_ERROR_INV_OBJECT;
}

VISA_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    // Only instrument sessions accept changes. Any other registered object answers
    // VI_ERROR_NSUP_ATTR, and an unknown handle answers VI_ERROR_INV_OBJECT.
    if (auto instr = registry().find_as<visa_instr_t>(vi)) {
        return visa_set_instr_attribute(*instr, attrName, attrValue);
    }
    if (registry().find(vi)) {
        return VI_ERROR_NSUP_ATTR;
    }
    return VI_ERROR_INV_OBJECT;
}

VISA_EXPORT ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
    auto object = registry().find(vi);
    if (!object) {
        return VI_ERROR_INV_OBJECT;
    }
    if (!attrValue) {
        return VI_ERROR_USER_BUF;
    }
    // The object's dynamic type selects the attribute table; find lists have none and fall through
    // to VI_ERROR_NSUP_ATTR.
    if (auto* instr = dynamic_cast<visa_instr_t*>(object.get())) {
        return visa_get_instr_attribute(*instr, vi, attrName, attrValue);
    }
    if (dynamic_cast<visa_rm_t*>(object.get())) {
        return visa_get_rm_attribute(vi, attrName, attrValue);
    }
    return VI_ERROR_NSUP_ATTR;
}

// None of our resources raise events; switching them off always succeeds.
VISA_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType /*eventType*/, ViUInt16 /*mechanism*/)
{
    return registry().find(vi) ? VI_SUCCESS_EVENT_DIS : VI_ERROR_INV_OBJECT;
}

VISA_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType /*eventType*/, ViUInt16 /*mechanism*/)
{
    // With no events ever raised, the queue is always empty for any valid handle.
    return registry().find(vi) ? VI_SUCCESS_QUEUE_EMPTY : VI_ERROR_INV_OBJECT;
}

VISA_EXPORT ViStatus viStatusDesc(ViObject /*vi*/, ViStatus status, ViChar desc[])
{
    // vi is not examined, so this works for any handle, including VI_NULL.
    if (!desc) {
        return VI_ERROR_USER_BUF;
    }
    if (const char* text = visa_status_text(status)) {
        copy_name(desc, text);
        return VI_SUCCESS;
    }
    char unknown[64];
    // An unknown code comes out in hexadecimal: status 0x1234 gives "Unknown status 0x00001234.",
    // which fits well inside 64 bytes. The warning status tells the caller that the text is
    // generic.
    std::snprintf(unknown, sizeof unknown, "Unknown status 0x%08X.", static_cast<unsigned>(status));
    copy_name(desc, unknown);
    return VI_WARN_UNKNOWN_STATUS;
}
