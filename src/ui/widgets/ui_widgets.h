/*
 * Declares thin subclasses of Qt widgets for panels and dialogs. Most of them carry a HEIGHT
 * constant that their constructors apply with setFixedHeight. The check, group, list, table and
 * tree classes set no size and only add the type. The combo box also keeps a free integer, and the
 * double spin box announces focus-in. Every class has Q_OBJECT, so each one goes through moc.
 */
#pragma once
// The widget family every panel and dialog is built from: Qt's widgets with
// the program's fixed sizes. Thread: GUI only.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdint>

// No fixed height; adds nothing to QCheckBox but the type.
class ui_check_box_t : public QCheckBox {
    Q_OBJECT
public:
    explicit ui_check_box_t(QWidget* parent = nullptr) : QCheckBox(parent) {}
    explicit ui_check_box_t(const QString& text, QWidget* parent = nullptr) : QCheckBox(text, parent) {}
};

class ui_combo_box_t : public QComboBox {
    Q_OBJECT
public:
    // In pixels; the constructor applies it with setFixedHeight.
    static constexpr int HEIGHT = 22;
    explicit ui_combo_box_t(QWidget* parent = nullptr);

    // A number the panels keep with the box (a channel, for example).
    std::int32_t get_value() const { return m_value; }
    // Stored as given and not tied to the items or the current index. It stays 0 until set.
    void set_value(std::int32_t value) { m_value = value; }

private:
    std::int32_t m_value = 0;
};

class ui_double_spin_box_t : public QDoubleSpinBox {
    Q_OBJECT
public:
    // 24 pixels, the same as radio and spin boxes. Labels and push buttons are 28, and combo boxes
    // and line edits are 22.
    static constexpr int HEIGHT = 24;
    explicit ui_double_spin_box_t(QWidget* parent = nullptr);

Q_SIGNALS:
    // After every focus-in.
    void selected();

protected:
    // Overridden only to emit selected() after the base handler.
    void focusInEvent(QFocusEvent* event) override;
};

class ui_group_box_t : public QGroupBox {
    Q_OBJECT
public:
    explicit ui_group_box_t(QWidget* parent = nullptr) : QGroupBox(parent) {}
    explicit ui_group_box_t(const QString& title, QWidget* parent = nullptr) : QGroupBox(title, parent) {}
};

class ui_label_t : public QLabel {
    Q_OBJECT
public:
    // The same height as ui_push_button_t.
    static constexpr int HEIGHT = 28;
    explicit ui_label_t(QWidget* parent = nullptr);
    explicit ui_label_t(const QString& text, QWidget* parent = nullptr);
};

class ui_line_edit_t : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 22;
    explicit ui_line_edit_t(QWidget* parent = nullptr);
    explicit ui_line_edit_t(const QString& text, QWidget* parent = nullptr);
};

class ui_list_widget_t : public QListWidget {
    Q_OBJECT
public:
    explicit ui_list_widget_t(QWidget* parent = nullptr) : QListWidget(parent) {}
};

class ui_progress_bar_t : public QProgressBar {
    Q_OBJECT
public:
    // A thin bar of 12 pixels, the smallest height in the family.
    static constexpr int HEIGHT = 12;
    explicit ui_progress_bar_t(QWidget* parent = nullptr);
};

class ui_push_button_t : public QPushButton {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 28;
    explicit ui_push_button_t(QWidget* parent = nullptr);
    explicit ui_push_button_t(const QString& text, QWidget* parent = nullptr);
    ui_push_button_t(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
};

class ui_radio_button_t : public QRadioButton {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 24;
    explicit ui_radio_button_t(QWidget* parent = nullptr);
    explicit ui_radio_button_t(const QString& text, QWidget* parent = nullptr);
};

class ui_spin_box_t : public QSpinBox {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 24;
    // The only class here whose width is fixed as well as its height.
    static constexpr int WIDTH = 60;
    explicit ui_spin_box_t(QWidget* parent = nullptr);
};

class ui_table_widget_t : public QTableWidget {
    Q_OBJECT
public:
    explicit ui_table_widget_t(QWidget* parent = nullptr) : QTableWidget(parent) {}
    // Creates a table of rows by columns empty cells.
    ui_table_widget_t(int rows, int columns, QWidget* parent = nullptr) : QTableWidget(rows, columns, parent) {}
};

class ui_text_edit_t : public QTextEdit {
    Q_OBJECT
public:
    // 44 pixels, taller than any other widget here, for a short multi-line box.
    static constexpr int HEIGHT = 44;
    explicit ui_text_edit_t(QWidget* parent = nullptr);
    explicit ui_text_edit_t(const QString& text, QWidget* parent = nullptr);
};

class ui_tree_widget_t : public QTreeWidget {
    Q_OBJECT
public:
    explicit ui_tree_widget_t(QWidget* parent = nullptr) : QTreeWidget(parent) {}
};
