/*
 * Checks visa_parse_rsrc_name and the VISA calls built on it, mostly through tables. Each row of
 * valid_names gives a name with the interface type, board, class and canonical text it must yield.
 * The canonical text is then parsed again to show that it maps to itself. The single
 * malformed_names list feeds both the direct parser test and viParseRsrc, so the parser and the
 * public call must refuse the same names. The remaining tests use a resource manager opened for
 * each test to check handle validation, and check viStatusDesc on known and unknown codes.
 */
#include "visa/visa_rsrc_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "visa/visa.h"

namespace {

// One expected parse. The rows show the defaults the parser fills in: board 0 when the interface
// has no number, inst0 when a TCPIP name has no device, and INSTR when the class is left out;
// keywords come back upper-cased.
struct valid_row_t {
    const char* name;
    std::uint16_t intf_type;
    std::uint16_t board;
    const char* rsrc_class;
    const char* canonical;
};

// USB IDs may be decimal or hex and come out as 0x with four upper-case digits: 6833 becomes
// 0x1AB1, 3601 becomes 0x0E11, and 0xE11 is padded to 0x0E11.
const valid_row_t valid_names[] = {
    {"TCPIP0::127.0.0.20::inst0::INSTR", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::127.0.0.20::inst0::INSTR"},
    {"TCPIP::10.1.2.3::INSTR", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::10.1.2.3::inst0::INSTR"},
    {"tcpip3::bench-psu.local::inst1::instr", VI_INTF_TCPIP, 3, "INSTR", "TCPIP3::bench-psu.local::inst1::INSTR"},
    {"TCPIP0::10.1.2.3", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::10.1.2.3::inst0::INSTR"},
    {"TCPIP0::10.1.2.3::gpib0,5::INSTR", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::10.1.2.3::gpib0,5::INSTR"},
    {"TCPIP0::[fe80::1]::inst0::INSTR", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::[fe80::1]::inst0::INSTR"},
    {"TCPIP0::127.0.0.20::5025::SOCKET", VI_INTF_TCPIP, 0, "SOCKET", "TCPIP0::127.0.0.20::5025::SOCKET"},
    {"TCPIP::host::65535::socket", VI_INTF_TCPIP, 0, "SOCKET", "TCPIP0::host::65535::SOCKET"},
    {"USB0::0x1AB1::0x0E11::DP8C123456::INSTR", VI_INTF_USB, 0, "INSTR", "USB0::0x1AB1::0x0E11::DP8C123456::INSTR"},
    {"usb::0x1ab1::3601::SN1::0::INSTR", VI_INTF_USB, 0, "INSTR", "USB0::0x1AB1::0x0E11::SN1::0::INSTR"},
    {"USB1::6833::0xE11::SN-1::RAW", VI_INTF_USB, 1, "RAW", "USB1::0x1AB1::0x0E11::SN-1::RAW"},
    {"USB0::0x1AB1::0x0E11::SN1", VI_INTF_USB, 0, "INSTR", "USB0::0x1AB1::0x0E11::SN1::INSTR"},
    {"GPIB0::12::INSTR", VI_INTF_GPIB, 0, "INSTR", "GPIB0::12::INSTR"},
    {"GPIB1::12::3", VI_INTF_GPIB, 1, "INSTR", "GPIB1::12::3::INSTR"},
    {"GPIB::INTFC", VI_INTF_GPIB, 0, "INTFC", "GPIB0::INTFC"},
    {"ASRL1::INSTR", VI_INTF_ASRL, 1, "INSTR", "ASRL1::INSTR"},
};

TEST(visa_rsrc_name, well_formed_names_parse_to_their_parts_and_canonical_form)
{
    for (const auto& row : valid_names) {
        SCOPED_TRACE(row.name);
        const auto name = visa_parse_rsrc_name(row.name);
        // ASSERT leaves the whole test body, so the first row that fails to parse hides every row
        // after it.
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(name->intf_type, row.intf_type);
        EXPECT_EQ(name->board, row.board);
        EXPECT_EQ(name->rsrc_class, row.rsrc_class);
        EXPECT_EQ(name->canonical(), row.canonical);
        // The canonical form reads back to itself.
        const auto again = visa_parse_rsrc_name(name->canonical());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->canonical(), row.canonical);
    }
}

TEST(visa_rsrc_name, parts_of_network_and_usb_names)
{
    const auto instr = visa_parse_rsrc_name("TCPIP0::127.0.0.20::inst1::INSTR");
    ASSERT_TRUE(instr);
    EXPECT_EQ(instr->host, "127.0.0.20");
    EXPECT_EQ(instr->device_name, "inst1");

    const auto socket = visa_parse_rsrc_name("TCPIP0::[::1]::5025::SOCKET");
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->host, "::1");
    EXPECT_EQ(socket->port, 5025);

    const auto usb = visa_parse_rsrc_name("USB0::0x1AB1::0x0E11::SN1::2::INSTR");
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->manf_id, 0x1AB1);
    EXPECT_EQ(usb->model_code, 0x0E11);
    EXPECT_EQ(usb->serial, "SN1");
    EXPECT_EQ(usb->usb_interface, 2);
}

// Each entry breaks one rule: empty, missing or extra fields; a separator of one or three colons;
// a space, semicolon or unmatched bracket; a SOCKET port that is absent, 0, 65536, negative or not
// all digits; a board number of 65536 or more, or not digits; an unknown interface; a USB name
// without serial, with an ID past 0xFFFF or with interface 256; a GPIB address of 31; a trailing
// newline.
const char* const malformed_names[] = {
    "",
    "::",
    "TCPIP0",
    "TCPIP0::",
    "TCPIP0::::inst0::INSTR",
    "TCPIP0::host::inst0::INSTR::extra",
    "TCPIP0:host::inst0::INSTR",
    "TCPIP0::host:::inst0::INSTR",
    "TCPIP0::ho st::inst0::INSTR",
    "TCPIP0::host::inst 0::INSTR",
    "TCPIP0::host;rm -rf::INSTR",
    "TCPIP0::[fe80::1::inst0::INSTR",
    "TCPIP0::fe80]::inst0::INSTR",
    "TCPIP0::host::SOCKET",
    "TCPIP0::host::0::SOCKET",
    "TCPIP0::host::65536::SOCKET",
    "TCPIP0::host::50x25::SOCKET",
    "TCPIP0::host::-1::SOCKET",
    "TCPIP99999999999::host::INSTR",
    "TCPIP65536::host::INSTR",
    "TCPIPX::host::INSTR",
    "XYZ0::host::INSTR",
    "0TCPIP::host::INSTR",
    "USB0::0x1AB1::0x0E11::INSTR",
    "USB0::0x1AB1G::0x0E11::SN::INSTR",
    "USB0::0x10000::0x0E11::SN::INSTR",
    "USB0::65536::0x0E11::SN::INSTR",
    "USB0::0x1AB1::0x0E11::S N::INSTR",
    "USB0::0x1AB1::0x0E11::SN::256::INSTR",
    "USB0::0x1AB1::0x0E11::SN::1::2::INSTR",
    "USB0::0x1AB1::0x0E11::SN::SOCKET",
    "GPIB0::31::INSTR",
    "GPIB0::12::31::INSTR",
    "GPIB0::INSTR",
    "ASRL1::2::INSTR",
    "TCPIP0::host::inst0::INSTR\n",
};

TEST(visa_rsrc_name, malformed_names_are_refused)
{
    for (const char* text : malformed_names) {
        EXPECT_FALSE(visa_parse_rsrc_name(text).has_value()) << '"' << text << '"';
    }
    // A host of 300 allowed characters is still refused, so length is checked on its own.
    EXPECT_FALSE(visa_parse_rsrc_name("TCPIP0::" + std::string(300, 'a') + "::INSTR").has_value());
    // As a C string this would stop at "TCPIP0::host", a form the table accepts. Passing the full
    // length, minus the array's own terminator, shows that the parser sees the embedded NUL and
    // refuses it.
    const char with_nul[] = "TCPIP0::host\0::inst0::INSTR";
    EXPECT_FALSE(visa_parse_rsrc_name(std::string(with_nul, sizeof with_nul - 1)).has_value());
}

class visa_parse_api : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&m_rm), VI_SUCCESS); }
    void TearDown() override { viClose(m_rm); }
    ViSession m_rm = VI_NULL;
};

TEST_F(visa_parse_api, parse_reports_interface_and_the_extended_form)
{
    ViUInt16 type = 0;
    ViUInt16 number = 99;
    EXPECT_EQ(viParseRsrc(m_rm, "TCPIP2::127.0.0.20::INSTR", &type, &number), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    EXPECT_EQ(number, 2);

    // Each buffer starts as "x", so the empty alias proves that the call wrote an empty string.
    // The expansion upper-cases and pads the IDs and adds the INSTR class.
    ViChar rsrc_class[VI_FIND_BUFLEN] = "x";
    ViChar expanded[VI_FIND_BUFLEN] = "x";
    ViChar alias[VI_FIND_BUFLEN] = "x";
    EXPECT_EQ(viParseRsrcEx(m_rm, "usb::0x1ab1::0x0e11::SN1", &type, &number, rsrc_class, expanded, alias),
              VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_USB);
    EXPECT_STREQ(rsrc_class, "INSTR");
    EXPECT_STREQ(expanded, "USB0::0x1AB1::0x0E11::SN1::INSTR");
    EXPECT_STREQ(alias, "");
}

TEST_F(visa_parse_api, every_malformed_name_gives_the_invalid_name_status)
{
    for (const char* text : malformed_names) {
        ViUInt16 type = 0;
        ViUInt16 number = 0;
        EXPECT_EQ(viParseRsrc(m_rm, text, &type, &number), VI_ERROR_INV_RSRC_NAME) << '"' << text << '"';
    }
    EXPECT_EQ(viParseRsrc(m_rm, nullptr, nullptr, nullptr), VI_ERROR_INV_RSRC_NAME);
    // The session starts non-null, so the check below shows that viOpen clears it when the name is
    // refused.
    ViSession session = 123;
    EXPECT_EQ(viOpen(m_rm, "TCPIP0::host::0::SOCKET", VI_NULL, 0, &session), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(session, static_cast<ViSession>(VI_NULL));
}

TEST_F(visa_parse_api, calls_on_handles_that_are_not_a_resource_manager_are_refused)
{
    ViUInt16 type = 0;
    ViUInt16 number = 0;
    // m_rm + 1000 is simply a value that no open object holds. viRead gets a null buffer and still
    // returns VI_ERROR_INV_OBJECT, so the handle is judged before the buffer.
    EXPECT_EQ(viParseRsrc(m_rm + 1000, "TCPIP0::h::INSTR", &type, &number), VI_ERROR_INV_OBJECT);
    ViSession closed = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&closed), VI_SUCCESS);
    ASSERT_EQ(viClose(closed), VI_SUCCESS);
    EXPECT_EQ(viParseRsrc(closed, "TCPIP0::h::INSTR", &type, &number), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(closed), VI_ERROR_INV_OBJECT);
    ViSession session = VI_NULL;
    EXPECT_EQ(viOpen(closed, "TCPIP0::h::INSTR", VI_NULL, 0, &session), VI_ERROR_INV_OBJECT);
    ViUInt32 count = 0;
    EXPECT_EQ(viRead(closed, nullptr, 0, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viWrite(12345, reinterpret_cast<ViConstBuf>("x"), 1, &count), VI_ERROR_INV_OBJECT);
}

TEST(visa_status_desc, known_and_unknown_codes_have_a_sentence)
{
    ViChar text[VI_FIND_BUFLEN];
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_NE(std::strstr(text, "time-out"), nullptr);
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_SUCCESS_TERM_CHAR, text), VI_SUCCESS);
    EXPECT_NE(std::strstr(text, "termination character"), nullptr);
    // A code we do not know still gets a sentence, and the call says it did not know it.
    for (const ViStatus unknown : {static_cast<ViStatus>(0xBFFF7777), static_cast<ViStatus>(0x3FFF7777), 1}) {
        EXPECT_EQ(viStatusDesc(VI_NULL, unknown, text), VI_WARN_UNKNOWN_STATUS);
        char hex[16];
        // The sentence must carry the code as the eight upper-case hex digits that %08X prints;
        // the cast gives %X the unsigned int it expects.
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(unknown));
        EXPECT_NE(std::strstr(text, hex), nullptr) << text;
    }
}

}  // namespace
