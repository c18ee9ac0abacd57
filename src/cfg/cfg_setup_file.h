#pragma once
// Set-up files: the configuration of every instrument in one XML file. Each
// device writes one cfg_data element (model, Home, list and Wave settings)
// and reads such an element back into its data objects without sending
// anything to the instrument. Files are untrusted: whatever cannot be read
// keeps its default, and nothing in a file can end the program.

#include <string>

#include <pugixml.hpp>

#include "drv/drv_if.h"

class cfg_remote_t;
class cfg_data_home_t;
class cfg_data_list_t;
class cfg_data_wave_t;

class cfg_setup_file_t {
public:
    // Significant digits of the Home and list numbers.
    static constexpr int PRECISION = 4;

    // None of the objects is owned; all must outlive this one.
    cfg_setup_file_t(drv_if_t* pdriver, cfg_remote_t* premote, cfg_data_home_t* phome, cfg_data_list_t* plist,
                     cfg_data_wave_t* pwave, std::string software_version);
    cfg_setup_file_t(const cfg_setup_file_t&) = delete;
    cfg_setup_file_t& operator=(const cfg_setup_file_t&) = delete;

    // A file holding only the declaration, root and the software version,
    // replacing any file at path. False when it could not be saved.
    static bool create_file(const std::string& path, const std::string& software_version);
    bool create_file(const std::string& path) const;

    // Adds this device's cfg_data to the file. False, and the file left as it
    // was, when it cannot be loaded, has no root or cannot be saved.
    bool append_device(const std::string& path) const;

    // Reads a cfg_data element into the Home, list and Wave data; the Wave
    // record settings then go to the acquisition.
    void restore_device(const pugi::xml_node& cfg_data) const;

private:
    void write_home(pugi::xml_node home) const;
    void write_list(pugi::xml_node list) const;
    void write_wave(pugi::xml_node wave) const;
    void restore_home(const pugi::xml_node& home) const;
    void restore_list(const pugi::xml_node& list) const;
    void restore_wave(const pugi::xml_node& wave) const;
    // The channel a channel element names, when the instrument has it.
    bool channel_of(const char* name, plib_ch_t& ch) const;

    drv_if_t* m_pdriver;
    cfg_remote_t* m_premote;
    cfg_data_home_t* m_phome;
    cfg_data_list_t* m_plist;
    cfg_data_wave_t* m_pwave;
    std::string m_software_version;
};
