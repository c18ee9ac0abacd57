#pragma once
// The dialog that adds a network instrument by its IPv4 address: the name
// "TCPIP0::<address>::inst0::INSTR" goes into the resource manager's list.
// Thread: GUI only.

#include <QDialog>
#include <QString>

class ui_line_edit_t;
class ui_push_button_t;

class ui_add_device_window_t : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* DEFAULT_ADDRESS = "192.168.1.100";

    explicit ui_add_device_window_t(QWidget* parent = nullptr);

    // Four decimal parts 0 to 255 joined by literal dots.
    static bool is_valid_address(const QString& text);
    QString resource() const { return m_resource; }
    ui_line_edit_t* address_edit() const { return m_paddress; }
    ui_push_button_t* ok_button() const { return m_pok; }
    ui_push_button_t* cancel_button() const { return m_pcancel; }

Q_SIGNALS:
    void add_network_device(QString res);

private:
    void process_ok();

    ui_line_edit_t* m_paddress;
    ui_push_button_t* m_pok;
    ui_push_button_t* m_pcancel;
    QString m_resource;
};
