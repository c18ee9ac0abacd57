#pragma once
// Saving the set-up of every open device into one file, and finding the
// devices a set-up file holds.

#include <string>
#include <vector>

#include <pugixml.hpp>

class cfg_main_t;

// Creates the file, then appends each device in order except commanders and
// boot-mode instruments, which have no settings to keep. False when the file
// could not be written or a device could not be appended.
bool cfg_save_setup(const std::string& path, const std::vector<cfg_main_t*>& devices);

// One saved device: its model code and the element to restore it from.
struct cfg_setup_entry_t {
    std::string model;
    pugi::xml_node cfg_data;
};

// Loads path into document and lists its devices in file order. False when
// the file is no XML or has no root; the entries point into document.
bool cfg_load_setup(const std::string& path, pugi::xml_document& document, std::vector<cfg_setup_entry_t>& entries);
