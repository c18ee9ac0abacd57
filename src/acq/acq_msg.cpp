/*
 * Forwards each acquisition message to one private handler of the acquisition object, on the
 * worker that runs it. The message's two entry points map to a set or copy and a get. Where a
 * message offers only one of the two, the other calls not_offered.
 */
#include "acq/acq_msg.h"

#include <cassert>

#include "acq/acq_main.h"

// A debug build stops at the assert. With asserts compiled out the sender gets 0, the value a
// handler returns when done.
int acq_msg_base_t::not_offered()
{
    assert(0);
    return 0;
}

int acq_latest_msg_t::handle(acq_latest_map_t&)
{
    return not_offered();
}

int acq_latest_msg_t::handle_alt(acq_latest_map_t& latest)
{
    return m_pacq->copy_latest(latest);
}

int acq_latest_vector_data_msg_t::handle(plib_latest_vector_msg_t&)
{
    return not_offered();
}

int acq_latest_vector_data_msg_t::handle_alt(plib_latest_vector_msg_t& msg)
{
    return m_pacq->copy_window(msg);
}

int acq_record_parameter_data_msg_t::handle(plib_record_parameter_set_msg_t& msg)
{
    return m_pacq->apply_record_parameter(msg);
}

int acq_record_run_state_info_msg_t::handle(plib_record_run_state_info_t&)
{
    return not_offered();
}

int acq_record_run_state_info_msg_t::handle_alt(plib_record_run_state_info_t& info)
{
    return m_pacq->report_run_state(info);
}

int acq_parameter_msg_t::handle(plib_acq_parameter_set_msg_t& msg)
{
    return m_pacq->apply_parameter(msg);
}

int acq_parameter_msg_t::handle_alt(plib_acq_parameter_set_msg_t& msg)
{
    return m_pacq->report_parameter(msg);
}
