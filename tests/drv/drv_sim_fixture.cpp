/*
 * Starts one simulator process per fixture with the model as inst0, opens the driver on the
 * simulator's instrument resource, and recovers what the instrument received from the simulator's
 * raw log. The constructor clears the log after opening, so the driver's opening exchange is never
 * counted. take_sent reads the log and then clears it. expect_texts calls take_sent before each
 * operation to discard older messages and after it to collect the operation's own.
 */
#include "drv_sim_fixture.h"

#include <sstream>

namespace {

// "\x0A" and friends back to their bytes.
std::string unescape(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 3 < size ensures all four characters of "\xHH" are present. For "\x0A", the two
        // digits "0A" are read in base 16 as 10, and i then skips past them. A backslash without x
        // is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

}  // namespace

drv_sim_fixture_t::drv_sim_fixture_t(const std::string& model, std::vector<std::string> extra_args)
    : m_sim([&] {
          std::vector<std::string> args{"inst0=" + model};
          args.insert(args.end(), extra_args.begin(), extra_args.end());
          return args;
      }()),
      m_drv(&m_remote, model)
{
    // If the simulator is not running, m_ready stays false and the driver is not opened.
    if (!m_sim.running()) {
        return;
    }
    EXPECT_EQ(m_drv.open(m_sim.instr_resource()), 0);
    m_sim.control("clear-log inst0");
    m_ready = true;
}

drv_sim_fixture_t::~drv_sim_fixture_t()
{
    m_drv.close();
}

std::vector<std::string> drv_sim_fixture_t::take_sent()
{
    std::istringstream block(m_sim.control("log-raw inst0"));
    m_sim.control("clear-log inst0");
    std::vector<std::string> sent;
    std::string line;
    while (std::getline(block, line)) {
        // "<ms> <source> <message>"
        const std::size_t first = line.find(' ');
        // Lines without two spaces are skipped. For "12 inst0 OUTPUT CH1,ON\x0A", the text after
        // the second space is unescaped to "OUTPUT CH1,ON\n".
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        sent.push_back(unescape(line.substr(second + 1)));
    }
    return sent;
}

void expect_texts(drv_sim_fixture_t& fixture, const std::vector<drv_text_row_t>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // This call throws away whatever earlier rows or setup left in the log.
        fixture.take_sent();
        EXPECT_EQ(row.operation(fixture.drv()), row.result);
        EXPECT_EQ(fixture.take_sent(), row.sent);
    }
}

drv_list_step_t make_step(std::uint32_t step, double voltage, double current, double width, double delay,
                          plib_slope_mode_t mode, double rise, double fall)
{
    drv_list_step_t record;
    record.step = step;
    record.voltage = voltage;
    record.current = current;
    record.width = width;
    record.delay = delay;
    record.slope_mode = mode;
    record.rise_slope = rise;
    record.fall_slope = fall;
    return record;
}
