/*
 * Keeps each thread's name in a thread-local copy for get_name and passes it to the system through
 * pthread_setname_np.
 */
#include "nsp_src/lib/thd/lib_thd_common.h"

#include <pthread.h>

#include <cassert>

namespace nsp::thd {

namespace {
thread_local std::string thread_name;
}

void set_name(const std::string& name)
{
    assert(name.size() < 16);
    thread_name = name;
    pthread_setname_np(pthread_self(), name.c_str());
}

const std::string& get_name()
{
    return thread_name;
}

}  // namespace nsp::thd
