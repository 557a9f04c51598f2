#include "core/shell/main_window.h"

#include "core/shell/page_only.h"
#include "core/shell/ui_scheme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

MainWindow::MainWindow(QWebChannel* channel, QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this))
{
    setObjectName("main");
    setWindowTitle("Satzwerk");
    setWindowIcon(QIcon(":/ui/icon.png"));
    setMinimumSize(620, 400);
    resize(980, 600);
    // Centres the window: an available area of 1920 x 1040 at the origin has its centre at (959,
    // 519), the window's is (489, 299), so it moves to (470, 220).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    // The channel belongs to the page, so the page is replaced first, and both are in place before
    // the address loads.
    view_->setPage(new PageOnly(view_));
    view_->page()->setWebChannel(channel);
    view_->setUrl(QUrl(QString("%1://%2/index.html").arg(UiSchemeHandler::scheme, UiSchemeHandler::host)));
}

void MainWindow::show_main()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Qt on X11 counts a window that lost the focus as focused for a moment
    // longer. Shown again within that moment, the window manager's focus
    // reaches Qt as no change: the window would stay inactive for the
    // widgets, the page without the focus and a second shortcut press would
    // not see the window as the user's.
    const bool still_counted_focused =
        !isVisible() && windowHandle() && QGuiApplication::focusWindow() == windowHandle();
    show();
    raise();
    activateWindow();
    if (still_counted_focused)
        QApplication::setActiveWindow(this);
}

void MainWindow::set_always_on_top(bool on)
{
    // Leaves the native window alone when nothing changes.
    if (on == bool(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags re-creates the native window hidden.
    if (visible)
        show();
}

QWebEnginePage* MainWindow::page() const
{
    return view_->page();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}
