// kvr_upgrade: updates the firmware of one instrument from the command line,
// the way the Upgrade panel does, and prints the progress reports.
//
//   kvr_upgrade [--model CODE] [--restart-wait MS] <resource> <firmware file>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drv/drv_if.h"
#include "plib/plib_model_table.h"
#include "remote/remote_main.h"
#include "upgrade/upgrade_if.h"

namespace {

// Exit code for bad command lines, kept apart from 1, which `main` returns when the upgrade itself
// fails.
constexpr int exit_usage = 2;

int usage(const char* why)
{
    std::fprintf(stderr,
                 "kvr_upgrade: %s\n"
                 "usage: kvr_upgrade [--model CODE] [--restart-wait MS] <resource> <firmware file>\n"
                 "  --model         the device's model code (default Orca-B)\n"
                 "  --restart-wait  how long to wait for the boot loader after *UPGRADE (default 8000)\n",
                 why);
    return exit_usage;
}

} // namespace

int main(int argc, char** argv)
{
    std::string model = "Orca-B";
    // A value of -1 means the option was not given, so the engine keeps its own restart wait.
    long restart_wait = -1;
    std::string resource;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A trailing `--model` or `--restart-wait` with no value falls through to the
        // unknown-option branch, because it starts with '-'.
        const bool has_value = i + 1 < argc;
        if (arg == "--model" && has_value) {
            model = argv[++i];
        } else if (arg == "--restart-wait" && has_value) {
            char* end = nullptr;
            restart_wait = std::strtol(argv[++i], &end, 10);
            // The `*end` check rejects text after the digits, such as "500ms".
            if (*end != '\0' || restart_wait < 0 || restart_wait > 600000) {
                return usage("--restart-wait takes milliseconds from 0 to 600000");
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // The temporary string lives until the end of this statement, so `usage` prints it
            // before it is destroyed.
            return usage(("unknown option " + arg).c_str());
        } else if (resource.empty()) {
            resource = arg;
        } else if (path.empty()) {
            path = arg;
        } else {
            return usage("too many arguments");
        }
    }
    // An empty path also covers the case where no resource was given, since the resource is filled
    // first.
    if (path.empty()) {
        return usage("give the resource and the firmware file");
    }
    if (!plib_model_table_t::instance().is_known_model(model)) {
        return usage(("unknown model " + model).c_str());
    }

    remote_if_t remote;
    drv_if_t drv(&remote, model);
    // The lambda holds `resource` by reference, which stays valid because both are locals of
    // `main`.
    upgrade_if_t upgrade(&drv, [&resource] { return upgrade_resource_t {resource, 1, 0, 0}; });
    // When `ads_v1()` is null, a given `--restart-wait` is ignored.
    if (restart_wait >= 0 && upgrade.ads_v1() != nullptr) {
        // The waits are read, changed and written back, so only `restart_ms` differs from the
        // engine's values.
        upgrade_waits_t waits = upgrade.ads_v1()->engine().waits();
        waits.restart_ms = static_cast<int>(restart_wait);
        upgrade.ads_v1()->engine().set_waits(waits);
    }
    upgrade.set_progress_callback([](int progress, const std::string& text) {
        // With empty text this prints only the percentage, e.g. "progress  42%".
        std::fprintf(stderr, "progress %3d%%%s%s\n", progress, text.empty() ? "" : "  ", text.c_str());
    });
    return upgrade.upgrade(path) ? 0 : 1;
}
