/*
 * Saves the set-up of all devices into one fresh file, with each device appending its own part in
 * order, and reads such a file back into a document with one entry per cfg_data element.
 */
#include "cfg/cfg_setup_all.h"

#include "cfg/cfg_main.h"

bool cfg_save_setup(const std::string& path, const std::vector<cfg_main_t*>& devices)
{
    if (!cfg_setup_file_t::create_file(path, cfg_main_t::SOFTWARE_VERSION)) {
        return false;
    }
    bool all_saved = true;
    for (cfg_main_t* device : devices) {
        const std::string model = device->get_model();
        if (model == "commander" || model == "bootloader") {
            continue;
        }
        // The call comes first in the expression, so a device that fails does not stop the rest
        // from being appended.
        all_saved = device->append_to_setup_file(path) && all_saved;
    }
    return all_saved;
}

bool cfg_load_setup(const std::string& path, pugi::xml_document& document, std::vector<cfg_setup_entry_t>& entries)
{
    // Cleared first, so every false return leaves the list empty.
    entries.clear();
    if (!document.load_file(path.c_str())) {
        return false;
    }
    const pugi::xml_node root = document.child("root");
    if (!root) {
        return false;
    }
    for (const pugi::xml_node& cfg_data : root.children("cfg_data")) {
        entries.push_back({cfg_data.child("product_type").text().as_string(), cfg_data});
    }
    return true;
}
