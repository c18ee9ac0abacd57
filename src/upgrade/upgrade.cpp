/*
 * The base upgrader reads at most one byte past the image buffer and hands the bytes to the
 * subclass's do_upgrade. It tracks the last progress and whether any text was reported, so a
 * failure with no message still ends with one. The version-1 upgrader routes its engine's reports
 * through the same report().
 */
#include "upgrade/upgrade.h"

#include <fstream>

#include "upgrade/upgrade_file.h"

upgrade_t::upgrade_t(resource_source_t resource_source)
    : m_resource_source(std::move(resource_source))
{
}

void upgrade_t::report(int progress, const std::string& text)
{
    m_last_progress = progress;
    // Sticky: after any non-empty text, later empty progress reports do not clear the flag.
    m_reported_text = m_reported_text || !text.empty();
    if (m_progress_callback) {
        m_progress_callback(progress, text);
    }
}

bool upgrade_t::upgrade(const std::string& path)
{
    m_reported_text = false;
    m_last_progress = 0;
    std::vector<std::uint8_t> bytes;
    std::ifstream in(path, std::ios::binary);
    // An unreadable file leaves bytes empty, and do_upgrade receives it that way.
    if (in) {
        // One byte more than the largest firmware is enough to refuse a file.
        const std::size_t limit = upgrade_layout::IMAGE_BUFFER + 1;
        bytes.resize(limit);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
        // gcount is what was really read. A file of IMAGE_BUFFER+1 bytes or more keeps exactly
        // IMAGE_BUFFER+1, which the engine refuses as too large.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    const bool ok = do_upgrade(bytes);
    if (!ok && !m_reported_text) {
        // Repeats the last progress, so the final message does not move the bar.
        report(m_last_progress, "Upgrade failure!");
    }
    return ok;
}

upgrade_ads_v1_t::upgrade_ads_v1_t(resource_source_t resource_source)
    : upgrade_t(std::move(resource_source))
    , m_engine([this](int progress, const std::string& text) { report(progress, text); })
{
}

bool upgrade_ads_v1_t::do_upgrade(const std::vector<std::uint8_t>& file)
{
    // Without a resource source, the engine gets a default-constructed resource.
    const upgrade_resource_t resource = m_resource_source ? m_resource_source() : upgrade_resource_t{};
    return m_engine._do_upgrade(file, resource);
}
