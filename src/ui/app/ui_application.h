#pragma once
// The application object. Thread: GUI.

#include <QApplication>

class ui_application_t : public QApplication {
    Q_OBJECT
public:
    ui_application_t(int& argc, char** argv);

    bool notify(QObject* preceiver, QEvent* pevent) override;
};
