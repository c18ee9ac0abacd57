/*
 * Names the thread, then dispatches one request per pass until stop; stop is checked only between
 * passes.
 */
#include "nsp_src/lib/thd/lib_thd_worker.h"

#include "nsp_src/lib/thd/lib_thd_common.h"

namespace nsp::thd {

void serve_messages(msg_manager_t& manager, std::atomic<bool>& stop, const std::string& name,
                    std::uint32_t timeout_ms)
{
    set_name(name);
    while (!stop.load()) {
        manager.wait_and_dispatch(timeout_ms);
    }
}

}  // namespace nsp::thd
