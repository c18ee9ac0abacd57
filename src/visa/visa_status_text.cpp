/*
 * Maps each known ViStatus code to a fixed English sentence by searching a constant table in
 * order. The texts are string literals, so returned pointers remain valid for the life of the
 * program and must not be freed.
 */
#include "visa/visa_status_text.h"

namespace {

// One completion or error code paired with its sentence.
struct status_row_t {
    ViStatus status;
    const char* text;
};

// Adding a code means adding one row; nothing else depends on row order. If a code appeared twice,
// the first row would win. Codes not listed here get nullptr.
const status_row_t status_rows[] = {
    {VI_SUCCESS, "Operation completed successfully."},
    {VI_SUCCESS_EVENT_EN, "The event was already enabled."},
    {VI_SUCCESS_EVENT_DIS, "The event was already disabled."},
    {VI_SUCCESS_QUEUE_EMPTY, "The event queue was empty."},
    {VI_SUCCESS_TERM_CHAR, "The termination character was read."},
    {VI_SUCCESS_MAX_CNT, "The requested number of bytes was read; more may be available."},
    {VI_WARN_UNKNOWN_STATUS, "The status code could not be interpreted."},
    {VI_ERROR_SYSTEM_ERROR, "Unknown system error."},
    {VI_ERROR_INV_OBJECT, "The session or object reference is not valid."},
    {VI_ERROR_RSRC_LOCKED, "The resource is locked by another session."},
    {VI_ERROR_INV_EXPR, "The search expression is not valid."},
    {VI_ERROR_RSRC_NFOUND, "The resource is not present or cannot be reached."},
    {VI_ERROR_INV_RSRC_NAME, "The resource name is not valid."},
    {VI_ERROR_INV_ACC_MODE, "The access mode is not valid."},
    {VI_ERROR_TMO, "The time-out expired before the operation completed."},
    {VI_ERROR_CLOSING_FAILED, "The session could not be closed."},
    {VI_ERROR_NSUP_ATTR, "The attribute is not supported by this object."},
    {VI_ERROR_NSUP_ATTR_STATE, "The attribute value is not supported."},
    {VI_ERROR_ATTR_READONLY, "The attribute is read-only."},
    {VI_ERROR_INV_EVENT, "The event type is not valid."},
    {VI_ERROR_INV_MECH, "The event mechanism is not valid."},
    {VI_ERROR_ABORT, "The operation was aborted."},
    {VI_ERROR_ALLOC, "Not enough system resources."},
    {VI_ERROR_IO, "An error occurred during transfer."},
    {VI_ERROR_NSUP_OPER, "The operation is not supported by this object."},
    {VI_ERROR_USER_BUF, "A buffer argument is not valid."},
    {VI_ERROR_INV_PARAMETER, "A parameter is not valid."},
    {VI_ERROR_LIBRARY_NFOUND, "A code library could not be loaded."},
    {VI_ERROR_INTF_NUM_NCONFIG, "The interface number is not configured."},
    {VI_ERROR_CONN_LOST, "The connection to the instrument was lost."},
};

}  // namespace

// Searches the rows linearly. For an unlisted code it returns nullptr rather than a generic text,
// so callers must check before printing.
const char* visa_status_text(ViStatus status)
{
    for (const auto& row : status_rows) {
        if (row.status == status) {
            return row.text;
        }
    }
    return nullptr;
}
