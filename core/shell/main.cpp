#include "core/app/app.h"
#include "core/app/startup.h"
#include "core/commands/channel.h"
#include "core/commands/home_folder.h"
#include "core/shell/bridge.h"
#include "core/shell/display_check.h"
#include "core/shell/main_window.h"
#include "core/shell/platform/platform.h"
#include "core/shell/qt_desktop.h"
#include "core/shell/single_instance.h"
#include "core/shell/ui_scheme.h"
#include "core/store/files.h"
#include "core/sync/sync_loop.h"
#include "core/tray/tray.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QWebChannel>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

constexpr const char* start_failure = "Satzwerk konnte nicht gestartet werden: ";

int fail_to_start(const QString& cause)
{
    const QString text = QString::fromUtf8(start_failure) + cause;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    QMessageBox::critical(nullptr, "Satzwerk", text);
    return 1;
}

} // namespace

int main(int, char** argv)
{
    // Without a desktop Qt would end the process with its own English text.
    if (const std::optional<std::string> cause = missing_display()) {
        std::fprintf(stderr, "%s%s\n", start_failure, cause->c_str());
        return 1;
    }
    // Qt WebEngine reports its GL set-up at start; nobody reads it.
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    UiSchemeHandler::register_scheme();
    // The program takes no arguments, and Qt gets none either (no -platform,
    // -display or -style from the command line).
    static int qt_argc = 1;
    static char* qt_argv[] = {argv[0], nullptr};
    QApplication application(qt_argc, qt_argv);
    QApplication::setApplicationName("Satzwerk");
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.hand_over_to_running_instance())
        return 0;
    if (!instance.listen())
        return fail_to_start("Die Verbindung für einen zweiten Start konnte nicht eingerichtet werden.");

    UiSchemeHandler scheme_handler;
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(UiSchemeHandler::scheme, &scheme_handler);

    satzwerk::App* app_handle = nullptr;
    Bridge bridge([&app_handle](const QString& name, const QString& args) {
        return QString::fromStdString(
            satzwerk::handle_command_json(*app_handle, name.toStdString(), args.toStdString()));
    });
    QWebChannel channel;
    channel.registerObject("core", &bridge);

    MainWindow window(&channel);
    QtDesktop desktop(bridge, window,
                      [&app_handle](const std::string& id) { satzwerk::handle_menu_event(*app_handle, id); });
    std::unique_ptr<satzwerk::Autostart> autostart = make_autostart(QApplication::applicationFilePath());
    std::unique_ptr<satzwerk::PasteBackend> paste = make_paste_backend();

    satzwerk::AppState state(SATZWERK_DEFAULT_SERVER);
    satzwerk::App app{state,
                      desktop,
                      *autostart,
                      *paste,
                      SATZWERK_DEFAULT_SERVER,
                      satzwerk::data_folder(),
                      satzwerk::home_folder(),
                      platform_name(),
                      satzwerk::start_sync_loop};
    app_handle = &app;

    QObject::connect(&instance, &SingleInstance::second_start, &window, &MainWindow::show_main);

    if (std::string error = satzwerk::run_startup(app); !error.empty())
        return fail_to_start(QString::fromStdString(error));
    const int code = QApplication::exec();
    // The synchronisation thread is detached and may be inside a request that
    // still uses the state on this stack: end the process without unwinding.
    std::fflush(nullptr);
    std::_Exit(code);
}
