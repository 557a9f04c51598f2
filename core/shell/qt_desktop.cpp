#include "core/shell/qt_desktop.h"

#include "core/shell/bridge.h"
#include "core/shell/main_window.h"
#include "core/shell/tray_menu_adapter.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <utility>

QtDesktop::QtDesktop(Bridge& bridge, MainWindow& window, std::function<void(const std::string&)> on_menu_item)
    : bridge_(bridge), window_(window), on_menu_item_(std::move(on_menu_item))
{
}

QtDesktop::~QtDesktop()
{
    delete menu_;
}

void QtDesktop::emit_event(const std::string& name, const std::string& payload_json)
{
    // Copied here, on the caller's thread; signals towards the page must
    // leave from the main thread.
    run_on_main([this, event_name = QString::fromStdString(name), payload = payload_json]() mutable {
        bridge_.send_event(event_name, std::move(payload));
    });
}

void QtDesktop::run_on_main(std::function<void()> task)
{
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QtDesktop::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task)
{
    QTimer::singleShot(delay, this, std::move(task));
}

void QtDesktop::run_in_background(std::function<void()> task)
{
    QThreadPool::globalInstance()->start(std::move(task));
}

void QtDesktop::show_main()
{
    window_.show_main();
}

void QtDesktop::hide_main()
{
    window_.hide();
}

void QtDesktop::set_always_on_top(bool on)
{
    window_.set_always_on_top(on);
}

bool QtDesktop::main_is_active() const
{
    return window_.isVisible() && !window_.isMinimized() && window_.isActiveWindow();
}

bool QtDesktop::has_system_tray() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtDesktop::after_page_load(std::function<void()> task)
{
    if (page_loaded_ && after_load_.empty()) {
        task();
        return;
    }
    after_load_.push_back(std::move(task));
    if (waiting_for_page_)
        return;
    waiting_for_page_ = true;
    connect(window_.page(), &QWebEnginePage::loadFinished, this, &QtDesktop::page_loaded, Qt::SingleShotConnection);
    // A page that never reports its load keeps nothing away for long.
    QTimer::singleShot(std::chrono::seconds(3), this, &QtDesktop::page_loaded);
}

// The tasks run a moment after the load: the page draws its first screen
// (after its session check) while the main thread is still free.
void QtDesktop::page_loaded()
{
    if (page_loaded_)
        return;
    page_loaded_ = true;
    QTimer::singleShot(std::chrono::milliseconds(300), this, [this] {
        for (auto& task : std::exchange(after_load_, {}))
            task();
    });
}

satzwerk::Outcome QtDesktop::create_tray(std::function<satzwerk::TrayMenu()> build_menu)
{
    QPixmap image;
    if (!image.load(":/tray-icon.png", "PNG"))
        return satzwerk::Outcome::failure("Das Symbol für den Infobereich konnte nicht geladen werden.");
    tray_image_ = QIcon(image);
    // Icon and menu come up once the page has loaded: until then the main
    // thread is the web view's, whose page is on its way to its first call.
    build_first_menu_ = std::move(build_menu);
    after_page_load([this] { show_tray(); });
    return satzwerk::Outcome::success();
}

void QtDesktop::show_tray()
{
    if (tray_)
        return;
    tray_ = new QSystemTrayIcon(tray_image_, this);
    tray_->setObjectName("main-tray");
    tray_->setToolTip("Satzwerk");
    // Left and right click both open the menu when the button is released;
    // there is no double-click action. Qt's own X11 tray icon acts on the
    // press, so there its mouse events are taken over (see eventFilter).
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            popup_menu();
    });
    qApp->installEventFilter(this);
    if (!waiting_menu_ && build_first_menu_)
        waiting_menu_ = std::make_shared<const satzwerk::TrayMenu>(build_first_menu_());
    build_first_menu_ = nullptr;
    if (waiting_menu_)
        fill_tray_menu(std::exchange(waiting_menu_, nullptr));
    tray_->show();
}

void QtDesktop::set_tray_menu(std::shared_ptr<const satzwerk::TrayMenu> menu)
{
    if (!tray_) {
        waiting_menu_ = std::move(menu); // newer than the first one would be
        return;
    }
    fill_tray_menu(std::move(menu));
}

void QtDesktop::fill_tray_menu(std::shared_ptr<const satzwerk::TrayMenu> menu)
{
    auto* fresh = new QMenu;
    fill_qmenu(*fresh, std::move(menu), on_menu_item_);
    tray_->setContextMenu(fresh);
    if (menu_)
        menu_->deleteLater();
    menu_ = fresh;
}

// Opens the menu below the icon, or above it where the screen ends, never
// under the cursor: the second click of a double click would otherwise land
// on the first item and run it.
void QtDesktop::popup_menu()
{
    if (!menu_)
        return;
    const QPoint cursor = QCursor::pos();
    QRect icon = tray_->geometry();
    if (!icon.isValid() || !icon.contains(cursor))
        icon = QRect(cursor, QSize(1, 1));
    const QSize size = menu_->sizeHint();
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    const QRect area = screen ? screen->geometry() : QRect(icon.topLeft(), size * 2);
    int y = icon.bottom() + 1;
    if (y + size.height() > area.bottom() + 1)
        y = icon.top() - size.height();
    const int x = std::max(area.left(), std::min(cursor.x(), area.right() + 1 - size.width()));
    menu_->popup(QPoint(x, y));
}

bool QtDesktop::eventFilter(QObject* watched, QEvent* event)
{
    // The icon widget that Qt embeds into an X11 system tray (XEmbed).
    const bool x11_tray_icon = watched->isWidgetType() && watched->inherits("QSystemTrayIconSys");
    if (!x11_tray_icon)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true; // no menu on the press, no double-click action
    case QEvent::MouseButtonRelease: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            popup_menu();
        return true;
    }
    default:
        return false;
    }
}

void QtDesktop::quit(int code)
{
    QApplication::exit(code);
}
