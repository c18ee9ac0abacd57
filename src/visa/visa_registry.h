#pragma once
// Every open VISA object (resource managers, instrument sessions, find lists)
// by handle. Process-wide and thread-safe; callers hold a shared pointer for
// the length of a call, so closing from another thread never frees an object
// in use.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "visa/visa.h"
#include "visa/visa_rsrc_name.h"
#include "visa/visa_transport.h"

struct visa_object_t {
    virtual ~visa_object_t() = default;
};

struct visa_rm_t : visa_object_t {};

struct visa_find_list_t : visa_object_t {
    ViSession rm = VI_NULL;
    std::mutex mutex;
    std::vector<std::string> names;
    std::size_t next = 0;
};

struct visa_instr_t : visa_object_t {
    ViSession rm = VI_NULL;
    visa_rsrc_name_t name;

    std::mutex io_mutex;  // one I/O call at a time; guards transport
    std::unique_ptr<visa_transport_t> transport;

    std::mutex attr_mutex;  // guards io
    visa_io_settings_t io;

    visa_io_settings_t io_settings()
    {
        std::lock_guard<std::mutex> lock(attr_mutex);
        return io;
    }
};

class visa_registry_t {
public:
    static visa_registry_t& instance();

    ViObject add(std::shared_ptr<visa_object_t> object);
    std::shared_ptr<visa_object_t> find(ViObject handle);
    std::shared_ptr<visa_object_t> remove(ViObject handle);
    // Handles of the sessions and find lists opened through this resource manager.
    std::vector<ViObject> children_of(ViSession rm);

    template <typename T>
    std::shared_ptr<T> find_as(ViObject handle)
    {
        return std::dynamic_pointer_cast<T>(find(handle));
    }

private:
    std::mutex m_mutex;
    std::map<ViObject, std::shared_ptr<visa_object_t>> m_objects;
    ViObject m_next = 1;
};
