#pragma once
// Carries notices from back-end threads (the "remote" worker, the timer
// thread that polls) to the GUI thread as one queued call per burst.
//
// Threads: the bridge lives on the GUI thread and emits `notified` there. The
// callback it hands out may be called on any thread, also after the bridge is
// gone (the back-ends copy their callbacks before calling them): it shares a
// small link with the bridge and does nothing once the bridge has cut it.
//
// A notice sets its value's bit in an atomic "pending" mask; only the notice
// that finds the mask empty posts a call. The GUI slot takes the whole mask at
// once and emits each pending value once, in ascending order: a burst of 100
// notices is one emission per value.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class ui_notify_bridge_t : public QObject {
    Q_OBJECT
public:
    // Notice values 0 to 31 are carried; others are dropped.
    static constexpr int MAX_VALUE = 31;

    explicit ui_notify_bridge_t(QObject* parent = nullptr);
    // Cuts the link: no call is posted after this, and none posted before is delivered.
    ~ui_notify_bridge_t() override;

    // For the back-end's set_notify / set_notify_callback.
    std::function<void(int)> callback() const;
    // Cuts the link early, for an owner that goes before its bridge.
    void cut();

Q_SIGNALS:
    // On the GUI thread.
    void notified(int value);

private:
    struct link_t {
        std::mutex mutex;  // held while posting, so the bridge cannot go half-way
        ui_notify_bridge_t* pbridge = nullptr;
        std::atomic<std::uint32_t> pending{0};
    };

    static void notify(const std::shared_ptr<link_t>& plink, int value);
    void deliver();

    std::shared_ptr<link_t> m_plink;
};
