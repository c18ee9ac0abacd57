/*
 * Tests the per-thread names kept by nsp::thd. A name of 15 characters is stored both by the
 * library and as the system thread name, which is read back through pthread_getname_np. Each new
 * thread starts with an empty name and keeps its own. A name of 16 characters aborts on an
 * assertion in the library source.
 */
#include "nsp_src/lib/thd/lib_thd_common.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string system_name_of_this_thread()
{
    // The zeroed buffer is larger than any name the system returns, so the result is always
    // terminated.
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(thread_name, fifteen_characters_are_kept_here_and_by_the_system)
{
    std::thread([] {
        const std::string name = "abcdefghijklmno";
        ASSERT_EQ(name.size(), 15u);
        nsp::thd::set_name(name);
        EXPECT_EQ(nsp::thd::get_name(), name);
        EXPECT_EQ(system_name_of_this_thread(), name);
    }).join();
}

TEST(thread_name, each_thread_has_its_own_and_starts_empty)
{
    nsp::thd::set_name("main-test");
    std::thread([] {
        EXPECT_EQ(nsp::thd::get_name(), "");
        nsp::thd::set_name("nsp.timer");
        EXPECT_EQ(nsp::thd::get_name(), "nsp.timer");
    }).join();
    EXPECT_EQ(nsp::thd::get_name(), "main-test");
}

TEST(thread_name_death, sixteen_characters_fail_the_assertion)
{
    EXPECT_DEATH(nsp::thd::set_name("abcdefghijklmnop"),
                 ": nsp_src/lib/thd/lib_thd_common\\.cpp:[0-9]+: .*name.size\\(\\) < 16");
}

}  // namespace
