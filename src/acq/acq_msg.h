#pragma once
// The messages of an acquisition object: each runs on its "acq" worker
// thread, sent by the object's typed member functions from any other thread.

#include <map>

#include "nsp_src/lib/thd/lib_thd_msg.h"
#include "plib/plib_acq_msgs.h"
#include "plib/plib_latest_data.h"
#include "plib/plib_types.h"

class acq_main_t;

using acq_latest_map_t = std::map<plib_ch_t, plib_latest_data_t>;

class acq_msg_base_t {
public:
    explicit acq_msg_base_t(acq_main_t* pacq)
        : m_pacq(pacq)
    {
    }

protected:
    // For the index a message does not offer; only a programming error sends it.
    static int not_offered();

    acq_main_t* m_pacq;
};

// handle_alt copies the latest reading of every channel.
class acq_latest_msg_t : public acq_msg_base_t, public nsp::thd::msg_t<acq_latest_map_t> {
public:
    using acq_msg_base_t::acq_msg_base_t;

protected:
    int handle(acq_latest_map_t& latest) override;
    int handle_alt(acq_latest_map_t& latest) override;
};

// handle_alt copies a time window of samples.
class acq_latest_vector_data_msg_t : public acq_msg_base_t, public nsp::thd::msg_t<plib_latest_vector_msg_t> {
public:
    using acq_msg_base_t::acq_msg_base_t;

protected:
    int handle(plib_latest_vector_msg_t& msg) override;
    int handle_alt(plib_latest_vector_msg_t& msg) override;
};

// handle applies one record parameter.
class acq_record_parameter_data_msg_t : public acq_msg_base_t, public nsp::thd::msg_t<plib_record_parameter_set_msg_t> {
public:
    using acq_msg_base_t::acq_msg_base_t;

protected:
    int handle(plib_record_parameter_set_msg_t& msg) override;
};

// handle_alt reports whether recording runs and for how long.
class acq_record_run_state_info_msg_t : public acq_msg_base_t, public nsp::thd::msg_t<plib_record_run_state_info_t> {
public:
    using acq_msg_base_t::acq_msg_base_t;

protected:
    int handle(plib_record_run_state_info_t& info) override;
    int handle_alt(plib_record_run_state_info_t& info) override;
};

// handle sets, handle_alt gets the parameter named by the type.
class acq_parameter_msg_t : public acq_msg_base_t, public nsp::thd::msg_t<plib_acq_parameter_set_msg_t> {
public:
    using acq_msg_base_t::acq_msg_base_t;

protected:
    int handle(plib_acq_parameter_set_msg_t& msg) override;
    int handle_alt(plib_acq_parameter_set_msg_t& msg) override;
};
