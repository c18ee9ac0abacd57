/*
 * Short-hands that write a whole std::string through viWrite, or read into one through viRead.
 */
#pragma once
// Short-hands for tests that talk to instruments through the VISA C calls.

#include <gtest/gtest.h>

#include <string>

#include "visa/visa.h"

inline ViStatus visa_write_text(ViSession session, const std::string& text)
{
    ViUInt32 written = 0;
    return viWrite(session, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()), &written);
}

inline ViStatus visa_read_text(ViSession session, std::string& text, ViUInt32 count = 4096)
{
    std::string buffer(count, '\0');
    ViUInt32 got = 0;
    const ViStatus status = viRead(session, reinterpret_cast<ViPBuf>(buffer.data()), count, &got);
    // text holds exactly the got bytes reported, whatever the status.
    text.assign(buffer.data(), got);
    return status;
}
