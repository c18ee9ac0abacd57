/*
 * Builds a fixed-size dialog with an address field prefilled with DEFAULT_ADDRESS and centred OK
 * and Cancel buttons. OK checks the text, turns it into a TCP/IP VISA resource name, adds it to
 * the resource manager, emits add_network_device and accepts. Cancel only closes, leaving
 * m_resource as it was.
 */
#include "ui/dialogs/ui_add_device_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "cfg/cfg_resource_mngr.h"
#include "ui/dialogs/ui_dialogs.h"
#include "ui/widgets/ui_widgets.h"

ui_add_device_window_t::ui_add_device_window_t(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint),
      m_paddress(new ui_line_edit_t(QString::fromLatin1(DEFAULT_ADDRESS), this)),
      m_pok(new ui_push_button_t(QStringLiteral("OK"), this)),
      m_pcancel(new ui_push_button_t(QStringLiteral("Cancel"), this))
{
    setFixedSize(400, 150);
    setWindowTitle(QStringLiteral("New Device"));
    auto* playout = new QVBoxLayout(this);
    auto* plabel = new QLabel(QStringLiteral("New Device IP Address?\n"), this);
    playout->addWidget(plabel);
    m_paddress->setFixedSize(250, 22);
    playout->addWidget(m_paddress, 0, Qt::AlignHCenter);
    auto* pbuttons = new QHBoxLayout();
    m_pok->setFixedSize(100, 28);
    m_pcancel->setFixedSize(100, 28);
    pbuttons->addStretch();
    pbuttons->addWidget(m_pok);
    pbuttons->addWidget(m_pcancel);
    pbuttons->addStretch();
    playout->addLayout(pbuttons);
    // As the default button, OK is also triggered by Enter in the address field.
    m_pok->setDefault(true);
    connect(m_pok, &QPushButton::clicked, this, &ui_add_device_window_t::process_ok);
    connect(m_pcancel, &QPushButton::clicked, this, &QDialog::close);
}

bool ui_add_device_window_t::is_valid_address(const QString& text)
{
    static const QRegularExpression address(QStringLiteral(
        "^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$"));
    return address.match(text).hasMatch();
}

void ui_add_device_window_t::process_ok()
{
    const QString text = m_paddress->text();
    // On bad text the dialog stays open with the text unchanged, so the user can correct it.
    if (!is_valid_address(text)) {
        ui_dialogs::warning(this, QStringLiteral("Tips"), QStringLiteral("Invalid IP address!"));
        return;
    }
    m_resource = QStringLiteral("TCPIP0::") + text + QStringLiteral("::inst0::INSTR");
    cfg_resource_mngr_t::instance().add_resource(m_resource.toStdString());
    Q_EMIT add_network_device(m_resource);
    // m_resource is set before accept(), so a caller reading resource() after exec() returns sees
    // the new name.
    accept();
}
