/*
 * Implements the temporary folder helper: mkdtemp makes a unique folder under the system temp
 * path, the destructor removes it with its contents, and write and read handle whole files in
 * binary mode.
 */
#include "cfg_device_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

cfg_temp_dir_t::cfg_temp_dir_t()
{
    std::string name = (std::filesystem::temp_directory_path() / "cfg_test_XXXXXX").string();
    // If mkdtemp fails, m_path stays empty and later paths begin at "/".
    if (mkdtemp(name.data()) != nullptr) {
        m_path = name;
    }
}

cfg_temp_dir_t::~cfg_temp_dir_t()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string cfg_temp_dir_t::write(const std::string& name, const std::string& content) const
{
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
}

std::string cfg_temp_dir_t::read(const std::string& name) const
{
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
