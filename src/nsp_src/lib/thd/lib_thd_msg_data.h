#pragma once
// One queued request: what to run, where the answer goes, and the arguments.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <vector>

namespace nsp::thd {

class msg_base_t;

enum : std::uint32_t {
    MSG_MODE_SEND = 0,  // the requester waits for the result
    MSG_MODE_POST = 1,  // fire and forget; the record owns copies of the arguments
};

enum : std::uint32_t {
    MSG_HANDLE = 0,
    MSG_HANDLE_ALT = 1,
};

struct msg_data {
    struct header_t {
        std::uint32_t mode = MSG_MODE_SEND;
        std::uint32_t index = MSG_HANDLE;
        int* pret = nullptr;
        std::condition_variable* pdata_cond = nullptr;
        std::atomic<bool>* pdone = nullptr;  // set under the message's mutex once the result is stored
        msg_base_t* pmsg_addr = nullptr;
    } header;

    // One pointer per argument, in template order. In send mode they point at
    // the requester's own objects, which outlive the request.
    std::vector<void*> args;
    // Posted mode only: the argument copies that args point into.
    std::shared_ptr<void> owned_args;
};

}  // namespace nsp::thd
