#pragma once

#include "visa/visa.h"

// A sentence for a completion or error code; nullptr for codes we do not know.
const char* visa_status_text(ViStatus status);
