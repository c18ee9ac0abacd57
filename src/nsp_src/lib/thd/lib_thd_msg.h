#pragma once
// A typed operation served by a worker thread. Requesters call send (or post)
// on any thread but the worker; handle and handle_alt run on the worker.

#include <cassert>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "nsp_src/lib/thd/lib_thd_msg_base.h"

namespace nsp::thd {

template <typename... Args>
class msg_t : public msg_base_t {
public:
    // Runs handle (index 0) or handle_alt (index 1) on the worker with the
    // caller's own argument objects and returns its result, or
    // MSG_NOT_DELIVERED when the message is unregistered or disabled.
    int send(std::uint32_t index, Args&... args)
    {
        return send_request(index, {to_pointer(args)...});
    }

    // Queues handle with copies of the arguments and returns at once
    // (0, or MSG_NOT_DELIVERED).
    int post(const std::decay_t<Args>&... args)
    {
        auto copies = std::make_shared<std::tuple<std::decay_t<Args>...>>(args...);
        auto pointers = pointers_into(*copies, std::index_sequence_for<Args...>{});
        return post_request(std::move(pointers), std::move(copies));
    }

    void dispatch(msg_data& msg_data) override
    {
        switch (msg_data.header.mode) {
        case MSG_MODE_SEND: {
            assert(msg_data.header.pret != nullptr);
            assert(msg_data.header.pdata_cond != nullptr);
            *msg_data.header.pret = 0;
            const int result = call(msg_data.header.index, msg_data.args, std::index_sequence_for<Args...>{});
            reply(msg_data, result);
            break;
        }
        case MSG_MODE_POST:
            call(MSG_HANDLE, msg_data.args, std::index_sequence_for<Args...>{});
            msg_data.owned_args.reset();
            break;
        default:
            assert(0);
        }
    }

protected:
    virtual int handle(Args&... args) = 0;

    // Only messages that offer a second operation on the same arguments override this.
    virtual int handle_alt(Args&... /*args*/)
    {
        assert(0);
        return 0;
    }

private:
    template <typename T>
    static void* to_pointer(T& arg)
    {
        return const_cast<void*>(static_cast<const void*>(std::addressof(arg)));
    }

    template <typename Tuple, std::size_t... I>
    static std::vector<void*> pointers_into(Tuple& copies, std::index_sequence<I...>)
    {
        return {to_pointer(std::get<I>(copies))...};
    }

    template <std::size_t... I>
    int call(std::uint32_t index, const std::vector<void*>& args, std::index_sequence<I...>)
    {
        assert(args.size() == sizeof...(Args));
        switch (index) {
        case MSG_HANDLE:
            return handle(*static_cast<std::remove_reference_t<Args>*>(args[I])...);
        case MSG_HANDLE_ALT:
            return handle_alt(*static_cast<std::remove_reference_t<Args>*>(args[I])...);
        default:
            assert(0);
            return 0;
        }
    }
};

}  // namespace nsp::thd
