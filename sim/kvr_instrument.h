#pragma once
// What the five KVR power supply series share: channels with set values,
// outputs, lists and a resistive load each, the regulation that gives their
// readings, the identification queries, and the parsing of the parameters
// their drivers send. A series class adds its command table.

#include <array>
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kvr_models.h"
#include "list_run.h"
#include "scpi_instrument.h"

namespace kvr_sim {

// Work mode values as the drivers send and read them.
enum work_mode_t : int {
    work_independent = 0,
    work_series = 1,
    work_parallel = 2,
};

// The work mode tokens and their values; the instruments spell parallel groups "PAREL".
struct work_mode_token_t {
    const char* token;
    int value;
};
extern const work_mode_token_t work_mode_tokens[11];
const char* work_mode_token(int value);

// What a channel puts out.
struct reading_t {
    double voltage = 0;
    double current = 0;
};

class kvr_instrument_t : public scpi_instrument_t {
public:
    static constexpr double default_load_ohms = 10;

    std::chrono::milliseconds answer_delay() const final { return m_model.answer_delay; }
    bool set_load(int channel, double ohms, std::string& error) final;
    bool boot_identity(boot_identity_t& identity) const final;
    bool set_product_id(std::optional<int> product_id, std::string& error) final;

    // "*IDN?" of a model: maker, model with its family prefix, serial number, firmware.
    static std::string identity_of(const model_info_t& model, int index);
    static std::string serial_of(const model_info_t& model, int index);

protected:
    struct channel_t {
        double voltage = 0; // set values
        double current = 0;
        bool output = false;
        double load_ohms = default_load_ohms;
        bool four_wire = false;
        bool cc_priority = false;
        bool output_enable = false; // output on at power-on
        bool list_enable = true;
        bool list_coupled = false;
        std::vector<list_step_t> steps;
        std::size_t step_count = 1;
        unsigned cycles = 1; // 0: without end
        bool continuous = false; // runs without end, whatever cycles says
        list_run_t run;
    };

    template <typename T> struct row_t {
        // "CH<n>" in a header stands for each of the model's channels.
        const char* header;
        // header_channel is the channel the header named, else -1.
        void (T::*handler)(int header_channel, std::string_view parameters);
    };

    using fields_t = std::array<std::string_view, 6>;

    kvr_instrument_t(const model_info_t& model, int index, std::size_t list_steps);

    template <typename T, std::size_t N> void add_rows(T& self, const row_t<T> (&rows)[N]);

    int channels() const { return static_cast<int>(m_channels.size()); }
    const model_info_t& model() const { return m_model; }
    const channel_limits_t& limits(int channel) const { return m_model.channels[static_cast<std::size_t>(channel)]; }

    // Parameter parsing; each failure queues its SCPI error and returns false.
    bool missing();
    bool no_parameters(std::string_view parameters);
    // Exactly count comma-separated fields, blanks around them removed.
    bool split(std::string_view parameters, std::size_t count, fields_t& fields);
    bool parse_channel(std::string_view text, int& channel);
    // Parameters that are one channel and nothing else.
    bool channel_only(std::string_view parameters, int& channel);
    // "<ch>,ON|OFF".
    bool channel_switch(std::string_view parameters, int& channel, bool& on);
    // "<ch>,ON|OFF" stored in one switch of the channel, and "<ch>" answered
    // with that switch as 1 or 0.
    void set_channel_flag(std::string_view parameters, bool channel_t::*flag);
    void answer_channel_flag(std::string_view parameters, bool channel_t::*flag);
    bool parse_number(std::string_view text, double& value);
    bool parse_switch(std::string_view text, bool& on);
    bool parse_integer(std::string_view text, long low, long high, long& value);
    // One of the work mode tokens.
    bool parse_work_mode(std::string_view text, int& mode);
    bool parse_sense(std::string_view text, bool& four_wire);
    bool parse_priority(std::string_view text, bool& cc);

    static double clamp(double value, const range_t& range);
    void set_voltage(int channel, double volts);
    void set_current(int channel, double amperes);
    // A list step's fields, clamped as the instrument would.
    list_step_t& step(int channel, std::size_t index)
    {
        return m_channels[static_cast<std::size_t>(channel)].steps[index];
    }
    double clamp_width(double seconds) const { return clamp(seconds, {0, m_model.max_width}); }
    double clamp_delay(double seconds) const { return clamp(seconds, {0, m_model.max_delay}); }

    // The set values the channel works with now: its list step's while a list runs.
    levels_t levels(int channel) const;
    // What the channel puts out into its load now, series and parallel pairs included.
    reading_t output_of(int channel) const;

    // Handlers of the series that address a channel in the parameters: "<ch>,<value>" and "<ch>".
    void channel_voltage(int, std::string_view parameters);
    void channel_current(int, std::string_view parameters);
    void channel_voltage_query(int, std::string_view parameters);
    void channel_current_query(int, std::string_view parameters);
    void channel_measure_voltage(int, std::string_view parameters);
    void channel_measure_current(int, std::string_view parameters);

    void answer_number(double value);
    void answer_integer(long value);
    void answer_measured_voltage(int channel);
    void answer_measured_current(int channel);

    // Starts the channel's list from its first step with count steps; a run
    // with nothing in it ends at once.
    void start_list(int channel, std::size_t count, unsigned cycles, bool skip_empty);
    // What the instrument does when a list comes to its end by itself.
    virtual void list_ended(int channel);

    enum class step_field_t {
        voltage,
        current,
        width,
        delay,
        slope_mode,
        voltage_rise,
        voltage_fall,
        current_rise,
        current_fall,
    };
    // "[CHn,]<step>,<value>" into one field of a list step, clamped; steps from 1 to 50.
    void list_step_field(std::string_view parameters, bool with_channel, step_field_t field);
    // A cycle count, or INF for a list without end (0).
    bool parse_cycles(std::string_view text, unsigned& cycles);

    // Shared by the two series with the five-step timer.
    void timer_set(std::string_view parameters);
    void timer_switch(int channel, bool on);
    void timer_output(int channel, bool on);

    void reset() override;
    void before_command() final;

    channel_t& channel(int index) { return m_channels[static_cast<std::size_t>(index)]; }
    const channel_t& channel(int index) const { return m_channels[static_cast<std::size_t>(index)]; }

    int m_work_mode = work_independent;

private:
    void reset_channels();

    const model_info_t& m_model;
    int m_index;
    std::optional<int> m_product_id;
    std::size_t m_list_steps;
    std::vector<channel_t> m_channels;
    std::mt19937 m_noise;
};

template <typename T, std::size_t N> void kvr_instrument_t::add_rows(T& self, const row_t<T> (&rows)[N])
{
    static constexpr std::string_view placeholder = "CH<n>";
    for (const row_t<T>& row : rows) {
        const std::string header = row.header;
        const std::size_t at = header.find(placeholder);
        if (at == std::string::npos) {
            add_exact_command(header, [&self, handler = row.handler](std::string_view p) { (self.*handler)(-1, p); });
            continue;
        }
        for (int ch = 0; ch < channels(); ++ch) {
            std::string named = header;
            named.replace(at, placeholder.size(), "CH" + std::to_string(ch + 1));
            add_exact_command(
                named, [&self, handler = row.handler, ch](std::string_view p) { (self.*handler)(ch, p); });
        }
    }
}

} // namespace kvr_sim
