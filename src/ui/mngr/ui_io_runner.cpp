/*
 * Runs queued work on one worker thread, started on first use, and posts each item's done back to
 * the context object's thread. link_t is shared by the runner and every queued done wrapper, so
 * the pending count and the context pointer stay valid while posted calls wait. detach clears the
 * context under the link's mutex, which the worker also holds while posting. After detach returns,
 * nothing new is posted, and calls already posted find null and skip done.
 */
#include "ui/mngr/ui_io_runner.h"

#include <QMetaObject>

#include <pthread.h>

ui_io_runner_t::ui_io_runner_t(QObject* pcontext) : m_plink(std::make_shared<link_t>())
{
    m_plink->pcontext = pcontext;
}

ui_io_runner_t::~ui_io_runner_t()
{
    // Detaching first means the work still queued runs during the join, but none of its done calls
    // reaches the context.
    detach();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ui_io_runner_t::detach()
{
    std::lock_guard<std::mutex> lock(m_plink->mutex);
    m_plink->pcontext = nullptr;
}

void ui_io_runner_t::enqueue(std::function<void()> work, std::function<void()> done)
{
    // Raised on the GUI thread and lowered in the wrapper on that same thread, so busy() is true
    // from here until done runs.
    ++m_plink->pending;
    std::shared_ptr<link_t> plink = m_plink;
    // Wrapped so the count drops only on the GUI thread, when done runs. A
    // call posted just before detach() finds the context gone and does nothing.
    auto finish = [plink, done = std::move(done)] {
        --plink->pending;
        bool attached = false;
        {
            std::lock_guard<std::mutex> lock(plink->mutex);
            attached = plink->pcontext != nullptr;
        }
        if (attached && done) {
            done();
        }
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back({std::move(work), std::move(finish)});
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { worker(); });
        }
    }
    m_wake.notify_one();
}

void ui_io_runner_t::worker()
{
    pthread_setname_np(pthread_self(), "ui.io");
    for (;;) {
        item_t item;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Returns only when the queue is empty, so after stop the remaining items still run
            // before the destructor's join returns.
            if (m_queue.empty()) {
                return;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (item.work) {
            // Runs without m_mutex held, so enqueue is not blocked while an instrument call lasts.
            item.work();
        }
        // Held across the post, so detach cannot clear the context between the check and
        // invokeMethod.
        std::lock_guard<std::mutex> lock(m_plink->mutex);
        if (m_plink->pcontext != nullptr) {
            // The queued call is discarded if the context is deleted before it runs.
            QMetaObject::invokeMethod(m_plink->pcontext, std::move(item.done), Qt::QueuedConnection);
        }
    }
}
