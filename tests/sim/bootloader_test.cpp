// The boot loader of the Lynx and Orca models: "*UPGRADE" restarts the
// instrument into it, packets carry the image in checked blocks, "*GOTOMAIN"
// restarts it back; faults refuse blocks and drop the link mid-transfer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "sim_test_client.h"
#include "support/kvr_sim_process.h"
#include "visa/vxi11_codes.h"

using namespace sim_test;

namespace {

// Command words for the packet header: enter opens a transfer, data carries a block, and status
// asks whether the block with the given index was taken.
constexpr std::uint32_t enter_command = 0x00100002;
constexpr std::uint32_t data_command = 0x00100010;
constexpr std::uint32_t status_command = 0x00100001;

// Appends value as four bytes, lowest first, so 0x01020304 becomes 04 03 02 01.
void put_le(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Negates the byte sum modulo 2^32, so the data bytes plus the checksum add up to zero; bytes 1
// and 2 give 0xFFFFFFFD.
std::uint32_t checksum_of(const std::string& data)
{
    std::uint32_t sum = 0;
    for (const char c : data) {
        sum += static_cast<unsigned char>(c);
    }
    return 0U - sum;
}

// Lays out an 8-character tag, then size, command, index and checksum as four-byte little-endian
// words, making 24 bytes of header, followed by the data. Status packets carry no data but repeat
// the block's checksum.
std::string packet(std::uint32_t command, std::uint32_t index, std::uint32_t checksum, const std::string& data = {},
    const std::string& tag = "UPGRADE1")
{
    std::string bytes = tag;
    put_le(bytes, static_cast<std::uint32_t>(data.size()));
    put_le(bytes, command);
    put_le(bytes, index);
    put_le(bytes, checksum);
    return bytes + data;
}

// Fills a block with seed + 7 * i, truncated to a byte, so blocks with different seeds differ and
// a lost or swapped block shows in the saved image.
std::string block_of(std::size_t size, char seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>(seed + static_cast<char>(i * 7));
    }
    return data;
}

class kvr_sim_bootloader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.running()); }

    // Opens a new client and link. Tests call it again after every restart, because a restart
    // takes the old link down.
    void connect()
    {
        m_pclient = std::make_unique<vxi11_client_t>(m_sim.address(), 2000);
        ASSERT_TRUE(m_pclient->connected());
        m_lid = m_pclient->link("inst0");
        ASSERT_GE(m_lid, 0);
    }

    enum clnt_stat write(const std::string& data)
    {
        Device_WriteResp resp{};
        return m_pclient->write(m_lid, data, VXI11_FLAG_END, resp);
    }

    // The status byte of the answer to a packet, -1 when none came.
    int status_of(const std::string& bytes)
    {
        if (write(bytes) != RPC_SUCCESS) {
            return -1;
        }
        // Only a 25-byte answer counts, and its last byte, at index 24, is the status.
        const read_result_t read = m_pclient->read(m_lid, 300, 1000);
        if (read.error != 0 || read.data.size() != 25) {
            return -1;
        }
        return static_cast<unsigned char>(read.data[24]);
    }

    int send_block(std::uint32_t index, const std::string& data, const std::string& tag = "UPGRADE1")
    {
        // The status packet repeats the data packet's index and checksum.
        const std::uint32_t checksum = checksum_of(data);
        EXPECT_EQ(write(packet(data_command, index, checksum, data, tag)), RPC_SUCCESS);
        return status_of(packet(status_command, index, checksum, {}, tag));
    }

    // Polls the control command (bounded, 5 s) until it answers reply.
    bool wait_for(const std::string& command, const std::string& reply)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (m_sim.control(command) == reply) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool wait_for_mode(const std::string& mode) { return wait_for("mode inst0", mode); }

    // A model that has a boot loader, so every test here can enter it.
    kvr_sim_process_t m_sim{{"inst0=Orca-B"}};
    std::unique_ptr<vxi11_client_t> m_pclient;
    int m_lid = -1;
};

} // namespace

TEST_F(kvr_sim_bootloader, upgrade_restarts_into_the_boot_loader_and_gotomain_back)
{
    // A one-second restart keeps the restarting mode long enough to see the link drop and a new
    // link get refused.
    ASSERT_EQ(m_sim.control("restart-time inst0 1000"), "ok");
    connect();
    ASSERT_EQ(write("*UPGRADE"), RPC_SUCCESS);
    ASSERT_TRUE(wait_for_mode("restarting"));
    EXPECT_NE(write("*IDN?\n"), RPC_SUCCESS); // the old link went down with the restart
    // The simulator's count of live links on inst0 must reach zero during the restart.
    EXPECT_TRUE(wait_for("links inst0", "0"));
    vxi11_client_t early(m_sim.address(), 2000);
    Create_LinkResp refused {};
    EXPECT_NE(early.create("inst0", refused), RPC_SUCCESS); // nobody home while restarting
    ASSERT_TRUE(wait_for_mode("bootloader"));

    connect();
    EXPECT_EQ(m_pclient->query(m_lid, "*IDN?\n"), "VUR Or Ovo,Boot Loader,KVROB300300000,2.00.01.0\n");
    // The loader answers the product-identifier query in lower or upper case, with or without a
    // newline.
    EXPECT_EQ(m_pclient->query(m_lid, "system:product:id?"), "203\n");
    EXPECT_EQ(m_pclient->query(m_lid, "SYSTEM:PRODUCT:ID?\n"), "203\n");
    EXPECT_EQ(m_pclient->query(m_lid, "IDN-HLVN-PRI?"), "KVROrca-B\n");
    EXPECT_EQ(m_pclient->query(m_lid, "*CPU?"), "STM32F407VGT6\n");

    // A short restart for the way back, since nothing is checked while it lasts.
    ASSERT_EQ(m_sim.control("restart-time inst0 100"), "ok");
    ASSERT_EQ(write("*GOTOMAIN"), RPC_SUCCESS);
    ASSERT_TRUE(wait_for_mode("main"));
    connect();
    EXPECT_EQ(m_pclient->query(m_lid, "*IDN?\n"), "Corvane Sim,KVROrca-B,KVROB300300000,1.04.02.7\n");
}

TEST_F(kvr_sim_bootloader, blocks_are_checked_and_kept)
{
    // The boot control command puts the instrument straight into the loader, without *UPGRADE.
    ASSERT_EQ(m_sim.control("boot inst0"), "ok");
    EXPECT_EQ(m_sim.control("mode inst0"), "bootloader");
    connect();
    EXPECT_EQ(status_of(packet(enter_command, 0, 0)), 1);
    // Announces three 1024-byte blocks in all, which the image report shows as announced=3072.
    ASSERT_EQ(write("FILE:LEN 3072"), RPC_SUCCESS);
    const std::string blocks[] = {block_of(1024, 1), block_of(1024, 2), block_of(1024, 3)};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(send_block(i, blocks[i]), 1) << i;
    }
    // A block whose checksum does not fit, one of an odd size, a status query for another block.
    const std::string bad = block_of(1024, 9);
    ASSERT_EQ(write(packet(data_command, 3, checksum_of(bad) + 1, bad)), RPC_SUCCESS);
    EXPECT_EQ(status_of(packet(status_command, 3, checksum_of(bad) + 1)), 0);
    // A correct checksum does not save a 1000-byte block under this tag.
    EXPECT_EQ(send_block(3, block_of(1000, 4)), 0);
    // Block 2 was accepted earlier, yet a status for it at this point answers 0.
    EXPECT_EQ(status_of(packet(status_command, 2, checksum_of(blocks[2]))), 0);

    const std::string info = m_sim.control("image inst0");
    // The refused blocks add nothing, so length stays 3072 and blocks stays 3; rfind at position 0
    // checks only the prefix.
    EXPECT_EQ(info.rfind("announced=3072 length=3072 blocks=3 fnv1a64=", 0), 0U) << info;
    // The process id keeps parallel test runs from sharing one file.
    const std::filesystem::path path
        = std::filesystem::temp_directory_path() / ("corvane-sim-image-" + std::to_string(::getpid()));
    ASSERT_EQ(m_sim.control("image-save inst0 " + path.string()), "ok");
    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // The saved image is the accepted blocks in index order.
    EXPECT_EQ(saved, blocks[0] + blocks[1] + blocks[2]);
}

TEST_F(kvr_sim_bootloader, old_orca_a_tag_and_2048_byte_blocks)
{
    ASSERT_EQ(m_sim.control("boot inst0"), "ok");
    connect();
    EXPECT_EQ(status_of(packet(enter_command, 0, 0, {}, "USBTMC01")), 1);
    EXPECT_EQ(send_block(0, block_of(2048, 5), "USBTMC01"), 1);
    EXPECT_EQ(send_block(1, block_of(2048, 6), "USBTMC01"), 1);
    // Without FILE:LEN nothing was announced, which shows as -1, while two 2048-byte blocks under
    // the older tag make 4096.
    EXPECT_EQ(m_sim.control("image inst0").rfind("announced=-1 length=4096 blocks=2 ", 0), 0U);
}

TEST_F(kvr_sim_bootloader, refused_block_and_link_dropped_mid_transfer)
{
    ASSERT_EQ(m_sim.control("boot inst0"), "ok");
    // Block 1 is refused twice, and the link drops when block 2 arrives.
    ASSERT_EQ(m_sim.control("refuse inst0 1 2"), "ok");
    ASSERT_EQ(m_sim.control("drop-at inst0 2"), "ok");
    connect();
    EXPECT_EQ(status_of(packet(enter_command, 0, 0)), 1);
    EXPECT_EQ(send_block(0, block_of(1024, 1)), 1);
    EXPECT_EQ(send_block(1, block_of(1024, 2)), 0);
    EXPECT_EQ(send_block(1, block_of(1024, 2)), 0);
    // The third try passes once both refusals are used up.
    EXPECT_EQ(send_block(1, block_of(1024, 2)), 1);
    const std::string third = block_of(1024, 3);
    // The data write for block 2 dies with the link, so the block is not kept. The image stays at
    // two blocks and 2048 bytes, and the mode stays bootloader.
    EXPECT_NE(write(packet(data_command, 2, checksum_of(third), third)), RPC_SUCCESS);
    EXPECT_EQ(m_sim.control("mode inst0"), "bootloader");
    EXPECT_EQ(m_sim.control("image inst0").rfind("announced=-1 length=2048 blocks=2 ", 0), 0U);
    // The drop came once; the boot loader goes on where it was.
    connect();
    // The same block, sent again on a new link, is accepted.
    EXPECT_EQ(send_block(2, third), 1);
}

TEST_F(kvr_sim_bootloader, product_identifier_can_go_unanswered_in_both_firmwares)
{
    // With no product identifier the query simply goes unanswered, and it is logged as an
    // undefined header, -113, in the error queue.
    ASSERT_EQ(m_sim.control("product-id inst0 none"), "ok");
    connect();
    ASSERT_EQ(write("system:product:id?"), RPC_SUCCESS);
    EXPECT_EQ(m_pclient->read(m_lid, 300, 300).error, VXI11_ERR_IO_TIMEOUT);
    EXPECT_EQ(m_pclient->query(m_lid, "SYSTEM:ERROR?\n"), "-113,\"Undefined header\"\n");
    // The same silence holds in the loader until product-id gives it a value to answer.
    ASSERT_EQ(m_sim.control("boot inst0"), "ok");
    connect();
    ASSERT_EQ(write("SYSTEM:PRODUCT:ID?\n"), RPC_SUCCESS);
    EXPECT_EQ(m_pclient->read(m_lid, 300, 300).error, VXI11_ERR_IO_TIMEOUT);
    ASSERT_EQ(m_sim.control("product-id inst0 61"), "ok");
    EXPECT_EQ(m_pclient->query(m_lid, "system:product:id?"), "61\n");
}

TEST(kvr_sim_bootloader_models, only_lynx_and_orca_have_a_boot_loader)
{
    kvr_sim_process_t sim({"inst0=Puma-A", "inst1=Lynx-A", "inst2=generic"});
    ASSERT_TRUE(sim.running());
    // Control commands name the model in their error when it has no loader. They also check their
    // arguments, such as a restart time from 0 to 600000 ms.
    EXPECT_EQ(sim.control("boot inst0"), "error Puma-A has no boot loader");
    EXPECT_EQ(sim.control("boot inst2"), "error generic has no boot loader");
    EXPECT_EQ(sim.control("refuse inst0 0 1"), "error Puma-A has no boot loader");
    EXPECT_EQ(sim.control("product-id inst2 5"), "error this model has no product identifier to change");
    EXPECT_EQ(sim.control("boot inst1"), "ok");
    EXPECT_EQ(sim.control("refuse inst1 x 1"), "error refuse takes <block> <times>");
    EXPECT_EQ(sim.control("restart-time inst1 -1"), "error restart-time takes milliseconds from 0 to 600000");

    vxi11_client_t client(sim.address());
    const int lid = client.link("inst0");
    Device_WriteResp resp{};
    // On a model without a loader, *UPGRADE is an undefined header, and after 200 ms the mode is
    // still main.
    ASSERT_EQ(client.write(lid, "*UPGRADE\n", VXI11_FLAG_END, resp), RPC_SUCCESS);
    EXPECT_EQ(client.query(lid, "SYSTEM:ERROR?\n"), "-113,\"Undefined header\"\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sim.control("mode inst0"), "main");
}
