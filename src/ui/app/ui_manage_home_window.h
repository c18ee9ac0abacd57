#pragma once
// The first tab: the program's logo. Thread: GUI only.

#include <QFrame>

class ui_manage_home_window_t : public QFrame {
    Q_OBJECT
public:
    explicit ui_manage_home_window_t(QWidget* parent = nullptr);
};
