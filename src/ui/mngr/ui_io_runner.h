#pragma once
// Runs one device's long instrument I/O (connect, disconnect, queries that may
// go unanswered, downloads, firmware updates) off the GUI thread.
//
// Threads: created, used and destroyed on the GUI thread. Work runs on the
// runner's own worker thread (started on first use), one item at a time in
// the order given; each item's `done` runs afterwards on the GUI thread
// through a queued call to the context object, and is dropped when the
// context is gone or detach() was called. Work must reach only the device's
// back-end bundle and values it captured, never widgets or managers, because
// it may finish after they are gone. The destructor waits for the work queued
// before it (it runs on the thread that destroys the runner).

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ui_io_runner_t {
public:
    // done calls go to context's thread (the GUI thread) while context lives.
    explicit ui_io_runner_t(QObject* pcontext);
    ~ui_io_runner_t();
    ui_io_runner_t(const ui_io_runner_t&) = delete;
    ui_io_runner_t& operator=(const ui_io_runner_t&) = delete;

    template <typename result_t>
    void run(std::function<result_t()> work, std::function<void(result_t)> done)
    {
        auto presult = std::make_shared<result_t>();
        enqueue([work = std::move(work), presult] { *presult = work(); },
                [done = std::move(done), presult] {
                    if (done) {
                        done(*presult);
                    }
                });
    }
    void run(std::function<void()> work, std::function<void()> done)
    {
        enqueue(std::move(work), std::move(done));
    }

    // Items queued or running and whose done has not run yet (GUI thread).
    int pending() const { return m_plink->pending; }
    bool busy() const { return m_plink->pending > 0; }
    // No done runs after this; work already queued still runs.
    void detach();

private:
    struct item_t {
        std::function<void()> work;
        std::function<void()> done;
    };
    struct link_t {
        std::mutex mutex;
        QObject* pcontext = nullptr;
        int pending = 0;  // GUI thread only
    };

    void enqueue(std::function<void()> work, std::function<void()> done);
    void worker();

    std::shared_ptr<link_t> m_plink;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<item_t> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};
