/*
 * Drives the VISA USB path against fake_usb_bench_t, which lists devices by their IDs and serial
 * and answers commands with replies set beforehand. Each test gets one listed device that answers
 * *IDN? and a fresh resource manager. The write and read helpers wrap viWrite and viRead so that
 * tests compare text. The tests cover a query with USB attributes, partial reads, names that match
 * no device, time-outs, and a close that ends a blocked read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "fake_usbtmc.h"
#include "visa/visa.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

const char* const usb_name = "USB0::0x1AB1::0x0E11::DP8C1::INSTR";

class visa_usbtmc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bench lists the IDs as lower-case hex without 0x, while usb_name spells them 0x1AB1
        // and 0x0E11; the opens below succeed, so the lookup matches the two spellings.
        m_bench.add_device(0, {"1ab1", "0e11", "DP8C1", "00"});
        m_bench.set_reply("*IDN?", "Fake,USB-PSU,DP8C1,1.0.0.0");
        ASSERT_EQ(viOpenDefaultRM(&m_rm), VI_SUCCESS);
    }
    void TearDown() override { viClose(m_rm); }

    ViStatus write(ViSession session, const std::string& text)
    {
        ViUInt32 written = 0;
        const ViStatus status = viWrite(session, reinterpret_cast<ViConstBuf>(text.data()),
                                        static_cast<ViUInt32>(text.size()), &written);
        // On failure the check compares written with itself and passes, so only a successful write
        // must report every byte as sent.
        EXPECT_EQ(written, status == VI_SUCCESS ? text.size() : written);
        return status;
    }

    ViStatus read(ViSession session, std::string& text, ViUInt32 count = 300)
    {
        std::string buffer(count, '\0');
        ViUInt32 got = 0;
        const ViStatus status = viRead(session, reinterpret_cast<ViPBuf>(buffer.data()), count, &got);
        // Only the got bytes are kept, so the unfilled NULs of the buffer never reach the text.
        text.assign(buffer.data(), got);
        return status;
    }

    fake_usb_bench_t m_bench;
    ViSession m_rm = VI_NULL;
};

TEST_F(visa_usbtmc, found_instrument_is_opened_and_queried_through_its_device_file)
{
    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(m_rm, usb_name, VI_NULL, 0, &session), VI_SUCCESS);
    ASSERT_EQ(write(session, "*IDN?\n"), VI_SUCCESS);
    std::string answer;
    EXPECT_EQ(read(session, answer), VI_SUCCESS);
    EXPECT_EQ(answer, "Fake,USB-PSU,DP8C1,1.0.0.0\n");

    ViUInt16 manufacturer = 0;
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_MANF_ID, &manufacturer), VI_SUCCESS);
    EXPECT_EQ(manufacturer, 0x1AB1);
    ViChar serial[VI_FIND_BUFLEN] = {};
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_USB_SERIAL_NUM, serial), VI_SUCCESS);
    EXPECT_STREQ(serial, "DP8C1");
    EXPECT_EQ(viClose(session), VI_SUCCESS);
    EXPECT_EQ(viClose(session), VI_ERROR_INV_OBJECT);
}

TEST_F(visa_usbtmc, short_buffer_reads_the_answer_in_parts)
{
    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(m_rm, usb_name, VI_NULL, 0, &session), VI_SUCCESS);
    ASSERT_EQ(write(session, "*IDN?\n"), VI_SUCCESS);
    std::string part;
    // Five bytes fill the buffer before the answer ends, which gives VI_SUCCESS_MAX_CNT. The next
    // read returns the rest, so the session keeps unread bytes between calls.
    EXPECT_EQ(read(session, part, 5), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(part, "Fake,");
    EXPECT_EQ(read(session, part), VI_SUCCESS);
    EXPECT_EQ(part, "USB-PSU,DP8C1,1.0.0.0\n");
}

TEST_F(visa_usbtmc, unknown_or_vanished_instruments_are_not_found)
{
    ViSession session = VI_NULL;
    EXPECT_EQ(viOpen(m_rm, "USB0::0x1AB1::0x0E11::OTHER::INSTR", VI_NULL, 0, &session), VI_ERROR_RSRC_NFOUND);
    // The second device is registered with false as the third argument. Opening it still fails as
    // not found, and session is left VI_NULL.
    m_bench.add_device(1, {"1ab1", "0e12", "GONE", "00"}, false);
    EXPECT_EQ(viOpen(m_rm, "USB0::0x1AB1::0x0E12::GONE::INSTR", VI_NULL, 0, &session), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(session, static_cast<ViSession>(VI_NULL));
}

TEST_F(visa_usbtmc, silent_instrument_times_out_within_the_time_out)
{
    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(m_rm, usb_name, VI_NULL, 0, &session), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    m_bench.set_mute(true);
    ASSERT_EQ(write(session, "*IDN?\n"), VI_SUCCESS);
    std::string answer;
    const auto start = steady::now();
    EXPECT_EQ(read(session, answer), VI_ERROR_TMO);
    const auto waited = steady::now() - start;
    // 250 ms for a 300 ms time-out leaves room for clock granularity, and 5 s bounds the wait.
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(answer, "");
}

TEST_F(visa_usbtmc, closing_from_another_thread_ends_a_blocked_read_at_once)
{
    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(m_rm, usb_name, VI_NULL, 0, &session), VI_SUCCESS);
    // With 20 s, only the close can end the read within the 10 s wait; the 200 ms sleep lets the
    // reader block first.
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    m_bench.set_mute(true);
    ASSERT_EQ(write(session, "*IDN?\n"), VI_SUCCESS);
    auto reader = std::async(std::launch::async, [&] {
        std::string answer;
        return read(session, answer);
    });
    std::this_thread::sleep_for(200ms);
    const auto start = steady::now();
    EXPECT_EQ(viClose(session), VI_SUCCESS);
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_LT(steady::now() - start, 10s);
    EXPECT_NE(reader.get(), VI_SUCCESS);
}

}  // namespace
