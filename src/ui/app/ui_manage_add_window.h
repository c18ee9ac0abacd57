#pragma once
// The last tab, where the user opens a device window: by choosing a model of
// a series, or by double-clicking an instrument found on the bus, whose model
// is asked for first.
// Thread: GUI only; the instrument is asked on the add page's I/O runner.

#include <QButtonGroup>
#include <QFrame>
#include <QMap>
#include <QSplitter>
#include <QStackedLayout>

#include "plib/plib_types.h"

class ui_combo_box_t;
class ui_connect_window_t;
class ui_device_mngr_t;

class ui_manage_model_widget_t : public QFrame {
    Q_OBJECT
public:
    static constexpr int COLUMNS = 4;
    static constexpr int BUTTON_WIDTH = 120;
    static constexpr int BUTTON_HEIGHT = 40;

    explicit ui_manage_model_widget_t(QWidget* parent = nullptr);

    QButtonGroup* button_group() const { return m_pgroup; }
    // The page shown now, and the page of a series (null for none).
    QWidget* current_page() const;
    QWidget* page_of(plib_kvr_series_t series) const { return m_pages.value(series, nullptr); }

Q_SIGNALS:
    void clicked_model(plib_kvr_model_t model);

public Q_SLOTS:
    // Shows the page of that series; an unknown series changes nothing.
    void set_current_series(plib_kvr_series_t series);

private:
    QButtonGroup* m_pgroup;
    QStackedLayout* m_pstack;
    QMap<plib_kvr_series_t, QWidget*> m_pages;
};

class ui_select_model_window_t : public QFrame {
    Q_OBJECT
public:
    explicit ui_select_model_window_t(QWidget* parent = nullptr);

    ui_combo_box_t* combo() const { return m_pcombo; }
    ui_manage_model_widget_t* model_widget() const { return m_pmodel_widget; }

Q_SIGNALS:
    void series_change(plib_kvr_series_t series);
    void selected_model(plib_kvr_model_t model);

private:
    ui_combo_box_t* m_pcombo;
    ui_manage_model_widget_t* m_pmodel_widget;
    QMap<int, plib_kvr_series_t> m_series_of_index;
};

class ui_manage_add_window_t : public QSplitter {
    Q_OBJECT
public:
    explicit ui_manage_add_window_t(QWidget* parent = nullptr);
    ~ui_manage_add_window_t() override;

    ui_device_mngr_t* device_mngr() const { return m_pdevice_mngr; }
    ui_connect_window_t* connect_window() const { return m_pconnect_window; }
    ui_select_model_window_t* select_model_window() const { return m_pselect; }

Q_SIGNALS:
    void selected_model(plib_kvr_model_t model);
    void connect_resource(QString res);

public Q_SLOTS:
    void process_connect(QString res);
    void process_disconnect(QString res);

private:
    void finish_connect(const QString& res, const std::string& code);

    ui_device_mngr_t* m_pdevice_mngr;
    ui_connect_window_t* m_pconnect_window;
    ui_select_model_window_t* m_pselect;
};
