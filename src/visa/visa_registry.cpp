/*
 * Keeps the process-wide table that maps handles to session objects, guarded by one mutex so the C
 * entry points can use it from any thread. add hands out handles from a rising counter, find and
 * remove look them up, and children_of lists the instruments and find lists opened through a
 * resource manager, so viClose can take them down together.
 */
#include "visa/visa_registry.h"

visa_registry_t& visa_registry_t::instance()
{
    // A function-local static, created on first use.
    static visa_registry_t registry;
    return registry;
}

ViObject visa_registry_t::add(std::shared_ptr<visa_object_t> object)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handles are not reused soon: a stale handle must not reach a new session.
    while (m_next == VI_NULL || m_objects.count(m_next) != 0) {
        ++m_next;
    }
    const ViObject handle = m_next++;
    m_objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<visa_object_t> visa_registry_t::find(ViObject handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

std::shared_ptr<visa_object_t> visa_registry_t::remove(ViObject handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_objects.find(handle);
    if (it == m_objects.end()) {
        return nullptr;
    }
    auto object = std::move(it->second);
    m_objects.erase(it);
    // The removed object is returned, so a caller can tell whether the handle existed.
    return object;
}

std::vector<ViObject> visa_registry_t::children_of(ViSession rm)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The handles are collected under the lock and returned as a copy, so callers can remove them
    // afterwards.
    std::vector<ViObject> children;
    for (const auto& [handle, object] : m_objects) {
        if (const auto* instr = dynamic_cast<const visa_instr_t*>(object.get()); instr && instr->rm == rm) {
            children.push_back(handle);
        } else if (const auto* list = dynamic_cast<const visa_find_list_t*>(object.get()); list && list->rm == rm) {
            children.push_back(handle);
        }
    }
    return children;
}
