/*
 * Holds the one status bar and the current device window for the whole process.
 * set_current_window, set_device_text and set_state store their values, then repaint through
 * show(). show() writes only while a status bar is set. Text and state from any window but the
 * current one are refused.
 */
#include "ui/mngr/ui_status_bar_mngr.h"

#include "ui/widgets/ui_status_bar.h"

ui_status_bar_mngr_t& ui_status_bar_mngr_t::instance()
{
    static ui_status_bar_mngr_t* pmngr = new ui_status_bar_mngr_t();  // lives until exit, past QApplication
    return *pmngr;
}

void ui_status_bar_mngr_t::set_status_bar(ui_status_bar_t* pstatus_bar)
{
    m_pstatus_bar = pstatus_bar;
}

void ui_status_bar_mngr_t::set_current_window(QObject* pwindow)
{
    m_pwindow = pwindow;
    show();
}

bool ui_status_bar_mngr_t::set_device_text(QObject* pwindow, const QString& text)
{
    // A null pwindow is refused even when the current window is gone and the QPointer m_pwindow
    // has fallen back to null.
    if (pwindow == nullptr || pwindow != m_pwindow) {
        return false;
    }
    m_text = text;
    show();
    return true;
}

bool ui_status_bar_mngr_t::set_state(QObject* pwindow, std::int32_t state)
{
    if (pwindow == nullptr || pwindow != m_pwindow) {
        return false;
    }
    m_state = state;
    show();
    return true;
}

void ui_status_bar_mngr_t::show_unavailable()
{
    show(QStringLiteral("Unavailable"), -1);
}

void ui_status_bar_mngr_t::show()
{
    show(m_text, m_state);
}

void ui_status_bar_mngr_t::show(const QString& text, std::int32_t state)
{
    if (m_pstatus_bar != nullptr) {
        m_pstatus_bar->update_status(text, state);
    }
}
