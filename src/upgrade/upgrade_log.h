#pragma once
// The console lines of the firmware upgrade: "[UPGRADE_DEBUG ]: ", the
// operation, ": " and the message, on standard output.

#include <string>

void upgrade_log(const char* operation, const std::string& message);
