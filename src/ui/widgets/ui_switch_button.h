#pragma once
// A two-part on/off switch: the on part lit blue while the state is 1.
// Thread: GUI only.

#include <QPushButton>
#include <QWidget>

#include <cstdint>

class ui_switch_button_t : public QWidget {
    Q_OBJECT
public:
    static constexpr int BUTTON_WIDTH = 28;
    static constexpr int BUTTON_HEIGHT = 24;

    // Paints state 0 and announces it once with stateChanged(0).
    ui_switch_button_t(const QString& on_text, const QString& off_text, QWidget* parent = nullptr);

    std::int32_t get_state() const { return m_state; }
    // Paints and stores, without stateChanged.
    void set_state_quietly(std::int32_t state);
    // Paints, stores and emits stateChanged.
    void set_state(std::int32_t state);
    // 1 becomes 0, anything else 1; then as set_state.
    void toggle();

    QPushButton* on_button() const { return m_pon; }
    QPushButton* off_button() const { return m_poff; }

Q_SIGNALS:
    void stateChanged(int state);

private:
    void paint(std::int32_t state);

    QPushButton* m_pon;
    QPushButton* m_poff;
    std::int32_t m_state = 0;
};
