#pragma once
// The loop of a message worker thread, shared by the program's services.

#include <atomic>
#include <cstdint>
#include <string>

#include "nsp_src/lib/thd/lib_thd_msg_manager.h"

namespace nsp::thd {

// Names the calling thread, then serves the manager's requests until stop is
// set. Notices stop within one timeout_ms when idle.
void serve_messages(msg_manager_t& manager, std::atomic<bool>& stop, const std::string& name,
                    std::uint32_t timeout_ms);

}  // namespace nsp::thd
