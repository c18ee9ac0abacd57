/*
 * Joins a shared link, which back-end threads notify, to a GUI-side QObject. notify folds values
 * into a bit mask and posts at most one deliver call until deliver empties the mask, which reopens
 * posting.
 */
#include "ui/bridge/ui_notify_bridge.h"

#include <QMetaObject>

ui_notify_bridge_t::ui_notify_bridge_t(QObject* parent) : QObject(parent), m_plink(std::make_shared<link_t>())
{
    m_plink->pbridge = this;
}

ui_notify_bridge_t::~ui_notify_bridge_t()
{
    cut();
}

void ui_notify_bridge_t::cut()
{
    // Taking the mutex waits out a post in progress, so no call is posted once cut returns.
    std::lock_guard<std::mutex> lock(m_plink->mutex);
    m_plink->pbridge = nullptr;
}

std::function<void(int)> ui_notify_bridge_t::callback() const
{
    std::shared_ptr<link_t> plink = m_plink;
    return [plink](int value) { notify(plink, value); };
}

void ui_notify_bridge_t::notify(const std::shared_ptr<link_t>& plink, int value)
{
    if (value < 0 || value > MAX_VALUE) {
        return;
    }
    // Example: value 3 sets bit 8 of the mask.
    const std::uint32_t bit = 1U << static_cast<unsigned>(value);
    if (plink->pending.fetch_or(bit) != 0) {
        return;  // a call is on its way and will take this bit too
    }
    std::lock_guard<std::mutex> lock(plink->mutex);
    if (plink->pbridge != nullptr) {
        ui_notify_bridge_t* pbridge = plink->pbridge;
        // Posted events of an object that is deleted are discarded with it.
        QMetaObject::invokeMethod(pbridge, [pbridge] { pbridge->deliver(); }, Qt::QueuedConnection);
    }
}

void ui_notify_bridge_t::deliver()
{
    // The mask is emptied before the emissions, so a notice arriving during them posts a fresh
    // call.
    const std::uint32_t pending = m_plink->pending.exchange(0);
    for (int value = 0; value <= MAX_VALUE; ++value) {
        if ((pending & (1U << static_cast<unsigned>(value))) != 0) {
            Q_EMIT notified(value);
        }
    }
}
