#pragma once
// Reading and changing the attributes of an instrument session.

#include "visa/visa.h"
#include "visa/visa_registry.h"

ViStatus visa_get_instr_attribute(visa_instr_t& instr, ViSession handle, ViAttr attribute, void* value);
ViStatus visa_set_instr_attribute(visa_instr_t& instr, ViAttr attribute, ViAttrState value);
ViStatus visa_get_rm_attribute(ViSession handle, ViAttr attribute, void* value);
