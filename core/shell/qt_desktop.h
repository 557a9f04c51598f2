#pragma once

#include "core/state/desktop.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class Bridge;
class MainWindow;
class QMenu;
class QSystemTrayIcon;

// The Qt implementation of what the core asks of the desktop.
class QtDesktop : public QObject, public satzwerk::Desktop
{
    Q_OBJECT
public:
    QtDesktop(Bridge& bridge, MainWindow& window, std::function<void(const std::string&)> on_menu_item);
    ~QtDesktop() override;

    void emit_event(const std::string& name, const std::string& payload_json) override;
    void run_on_main(std::function<void()> task) override;
    void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) override;
    void run_in_background(std::function<void()> task) override;
    void show_main() override;
    void hide_main() override;
    void set_always_on_top(bool on) override;
    bool main_is_active() const override;
    bool has_system_tray() const override;
    void after_page_load(std::function<void()> task) override;
    satzwerk::Outcome create_tray(std::function<satzwerk::TrayMenu()> build_menu) override;
    void set_tray_menu(std::shared_ptr<const satzwerk::TrayMenu> menu) override;
    void quit(int code) override;

protected:
    // Installed on the whole application, so it must let everything pass except mouse buttons on
    // the X11 tray icon.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void page_loaded();
    void show_tray();
    void popup_menu();
    void fill_tray_menu(std::shared_ptr<const satzwerk::TrayMenu> menu);

    Bridge& bridge_;
    MainWindow& window_;
    std::function<void(const std::string&)> on_menu_item_;
    QIcon tray_image_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    std::function<satzwerk::TrayMenu()> build_first_menu_;   // until the icon is shown
    std::shared_ptr<const satzwerk::TrayMenu> waiting_menu_; // a newer one given before that
    bool page_loaded_ = false;
    bool waiting_for_page_ = false;
    std::vector<std::function<void()>> after_load_;
};
