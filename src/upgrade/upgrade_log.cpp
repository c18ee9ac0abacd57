/*
 * Flushes after every line, so each line shows at once.
 */
#include "upgrade/upgrade_log.h"

#include <cstdio>

void upgrade_log(const char* operation, const std::string& message)
{
    const std::string line = std::string("[UPGRADE_DEBUG ]: ") + operation + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
