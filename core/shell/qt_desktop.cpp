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

satzwerk::Outcome QtDesktop::create_tray(const satzwerk::TrayMenu& menu)
{
    QPixmap image;
    if (!image.load(":/tray-icon.png", "PNG"))
        return satzwerk::Outcome::failure("Das Symbol für den Infobereich konnte nicht geladen werden.");
    tray_image_ = QIcon(image);
    // Icon and menu come up once the page has loaded: until then the main
    // thread is the web view's, whose page is on its way to its first call.
    // A page that never reports its load does not keep the icon away.
    waiting_menu_ = std::make_shared<const satzwerk::TrayMenu>(menu);
    connect(window_.page(), &QWebEnginePage::loadFinished, this, &QtDesktop::show_tray, Qt::SingleShotConnection);
    QTimer::singleShot(std::chrono::seconds(3), this, &QtDesktop::show_tray);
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
    fill_tray_menu(std::move(waiting_menu_));
    tray_->show();
}

void QtDesktop::set_tray_menu(std::shared_ptr<const satzwerk::TrayMenu> menu)
{
    if (waiting_menu_) {
        waiting_menu_ = std::move(menu);
        return;
    }
    if (tray_)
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
