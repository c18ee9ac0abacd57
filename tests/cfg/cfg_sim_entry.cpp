/*
 * Builds the application's chain of remote service, driver facade and identification entry on top
 * of a simulator process, and drives that simulator through text control commands addressed to its
 * one instance, inst0. Replies are scripted with set_reply, and take_sent reads and then clears
 * the simulator's raw log, so each call yields only messages logged since the last one.
 */
#include "cfg_sim_entry.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// "\x0A" and friends back to their bytes.
std::string unescape(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after "\x", otherwise the backslash is copied as is; i += 3 plus
        // the loop's ++i steps past all four characters of the sequence.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace

cfg_sim_entry_t::cfg_sim_entry_t(
    const std::string& sim_model, const std::string& driver_model, const std::vector<std::string>& sim_args)
    : m_sim([&] {
        // The first simulator argument binds inst0 to the model, so the caller's sim_args always
        // come after it.
        std::vector<std::string> args{"inst0=" + sim_model};
        args.insert(args.end(), sim_args.begin(), sim_args.end());
        return args;
    }())
    , m_drv(&m_remote, driver_model)
    , m_entry(&m_drv, &m_remote)
{
    m_entry.set_resource(m_sim.instr_resource());
    m_entry.set_model(driver_model);
}

void cfg_sim_entry_t::set_reply(const std::string& query, const std::string& answer)
{
    EXPECT_EQ(m_sim.control("reply inst0 " + query + "=" + answer), "ok") << query;
}

std::vector<std::string> cfg_sim_entry_t::take_sent()
{
    std::istringstream block(m_sim.control("log-raw inst0"));
    // Clearing right after reading is what limits the next take_sent to newer messages.
    m_sim.control("clear-log inst0");
    std::vector<std::string> sent;
    std::string line;
    while (std::getline(block, line)) {
        // "<ms> <source> <message>"
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        // A line without two spaces has no message part and is skipped rather than stored as an
        // empty message.
        if (second == std::string::npos) {
            continue;
        }
        sent.push_back(unescape(line.substr(second + 1)));
    }
    return sent;
}

int cfg_sim_entry_t::connect_capturing(std::string& console)
{
    ::testing::internal::CaptureStdout();
    const int result = m_entry.connect(PLIB_SWITCH_ON);
    console = ::testing::internal::GetCapturedStdout();
    return result;
}
