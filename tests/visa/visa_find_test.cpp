/*
 * Tests resource search on a bench of fake USB sysfs entries added without device files, a list in
 * CORVANE_VISA_RESOURCES and a resource file. The expected lists put USB instruments first and
 * configured resources after them. Duplicates appear once, short forms are completed, and entries
 * that are not resource names are dropped. The find helper walks each result list to its end and
 * checks that a closed list is refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fake_usbtmc.h"
#include "visa/visa.h"

namespace {

class visa_find : public ::testing::Test {
protected:
    // m_bench is a member, so its constructor has already pointed the VISA environment at the fake
    // tree before the resource manager opens.
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&m_rm), VI_SUCCESS); }
    void TearDown() override
    {
        viClose(m_rm);
        // The bench's destructor clears its own variables but not this one, which these tests set.
        unsetenv("CORVANE_VISA_RESOURCES");
    }

    // Every name a search reports, through viFindRsrc and viFindNext.
    ViStatus find(const char* expression, std::vector<std::string>& names)
    {
        names.clear();
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        ViChar name[VI_FIND_BUFLEN];
        const ViStatus status = viFindRsrc(m_rm, expression, &list, &count, name);
        // On failure count must be 0 and the list VI_NULL, so a caller never holds a stale list.
        if (status != VI_SUCCESS) {
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(list, static_cast<ViFindList>(VI_NULL));
            return status;
        }
        names.push_back(name);
        for (ViUInt32 i = 1; i < count; ++i) {
            EXPECT_EQ(viFindNext(list, name), VI_SUCCESS);
            names.push_back(name);
        }
        // After count names, one more viFindNext reports nothing left, and after viClose the
        // handle is invalid.
        EXPECT_EQ(viFindNext(list, name), VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(viClose(list), VI_SUCCESS);
        EXPECT_EQ(viFindNext(list, name), VI_ERROR_INV_OBJECT);
        return status;
    }

    fake_usb_bench_t m_bench;
    ViSession m_rm = VI_NULL;
};

TEST_F(visa_find, lists_usb_instruments_then_configured_resources_that_match)
{
    m_bench.add_device(0, {"1ab1", "0e11", "DP8C1", "00"}, false);
    m_bench.add_device(1, {"0957", "1796", "MY123", "01"}, false);
    setenv("CORVANE_VISA_RESOURCES",
           "TCPIP0::127.0.0.20::inst0::INSTR; tcpip::127.0.0.21::inst1, TCPIP0::127.0.0.20::5025::SOCKET "
           "not-a-name TCPIP0::127.0.0.20::inst0::INSTR",
           1);
    const std::string file = (m_bench.root() / "resources").string();
    // The file holds a comment line, a trailing comment, a blank line and a GPIB entry that only a
    // GPIB expression finds.
    std::ofstream(file) << "# bench 2\nTCPIP0::127.0.0.22::inst0::INSTR  # the Raven\n\nGPIB0::5::INSTR\n";
    setenv("CORVANE_VISA_RESOURCE_FILE", file.c_str(), 1);

    std::vector<std::string> names;
    ASSERT_EQ(find("(USB|TCPIP)?*INSTR", names), VI_SUCCESS);
    // Ids print upper-case with 0x; interface 01 adds a "::1::" field that interface 00 leaves
    // out.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "USB0::0x1AB1::0x0E11::DP8C1::INSTR",
                         "USB0::0x0957::0x1796::MY123::1::INSTR",
                         "TCPIP0::127.0.0.20::inst0::INSTR",
                         "TCPIP0::127.0.0.21::inst1::INSTR",
                         "TCPIP0::127.0.0.22::inst0::INSTR",
                     }));

    ASSERT_EQ(find("?*SOCKET", names), VI_SUCCESS);
    EXPECT_EQ(names, std::vector<std::string>{"TCPIP0::127.0.0.20::5025::SOCKET"});
    ASSERT_EQ(find("GPIB?*", names), VI_SUCCESS);
    EXPECT_EQ(names, std::vector<std::string>{"GPIB0::5::INSTR"});
}

TEST_F(visa_find, device_without_serial_or_with_unreadable_ids_is_handled)
{
    m_bench.add_device(0, {"1ab1", "0e11", "", "00"}, false);
    m_bench.add_device(1, {"zz", "0e11", "SN", "00"}, false);
    std::vector<std::string> names;
    ASSERT_EQ(find("USB?*", names), VI_SUCCESS);
    // A missing serial file is named NONE; the device whose vendor id "zz" is not hex is left out.
    EXPECT_EQ(names, std::vector<std::string>{"USB0::0x1AB1::0x0E11::NONE::INSTR"});
}

TEST_F(visa_find, nothing_found_or_a_bad_expression_gives_its_status)
{
    std::vector<std::string> names;
    EXPECT_EQ(find("(USB|TCPIP)?*INSTR", names), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(find("(USB|TCPIP?*INSTR", names), VI_ERROR_INV_EXPR);

    ViFindList list = 77;
    ViUInt32 count = 77;
    ViChar name[VI_FIND_BUFLEN];
    EXPECT_EQ(viFindRsrc(m_rm, nullptr, &list, &count, name), VI_ERROR_INV_EXPR);
    // m_rm + 1000 is not a session opened here.
    EXPECT_EQ(viFindRsrc(m_rm + 1000, "?*", &list, &count, name), VI_ERROR_INV_OBJECT);
}

TEST_F(visa_find, very_long_configured_names_never_overflow_the_callers_buffer)
{
    const std::string long_host(240, 'h');
    // The name is 8 + 240 + 14 = 262 characters.
    const std::string name = "TCPIP0::" + long_host + "::inst0::INSTR";
    setenv("CORVANE_VISA_RESOURCES", name.c_str(), 1);
    std::vector<std::string> names;
    // Too long to be a resource name: refused when read from the configuration.
    EXPECT_EQ(find("?*", names), VI_ERROR_RSRC_NFOUND);
}

}  // namespace
