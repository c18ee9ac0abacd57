#pragma once
// Names of the program's threads, as the debugger and the system see them.

#include <string>

namespace nsp::thd {

// Names the calling thread; the system limits names to 15 characters.
void set_name(const std::string& name);
// The calling thread's name as set by set_name, empty if never set.
const std::string& get_name();

}  // namespace nsp::thd
