#include "core/app/menu_events.h"
#include "core/app/startup.h"
#include "core/commands/channel.h"
#include "core/platform/services.h"
#include "core/shell/bridge.h"
#include "core/shell/clipboard_handover.h"
#include "core/shell/display_check.h"
#include "core/shell/main_window.h"
#include "core/shell/page_payloads.h"
#ifdef _WIN32
#include "core/platform/windows/win32_clipboard.h"
#else
#include "core/shell/qt_clipboard.h"
#endif
#include "core/shell/qt_desktop.h"
#include "core/shell/single_instance.h"
#include "core/shell/ui_scheme.h"
#include "core/state/app.h"
#include "core/store/files.h"
#include "core/sync/sync_loop.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QWebChannel>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>
#include <future>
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

std::filesystem::path executable_path()
{
#ifdef _WIN32
    return QApplication::applicationFilePath().toStdWString();
#else
    return QApplication::applicationFilePath().toStdString(); // UTF-8, as the file system takes it
#endif
}

} // namespace

int main(int, char** argv)
{
    // Without a desktop Qt would end the process with its own English text.
    if (const std::optional<std::string> cause = missing_display()) {
        std::fprintf(stderr, "%s%s\n", start_failure, cause->c_str());
        return 1;
    }
    // The cached library takes a while to read: that runs while Qt and the
    // web view start, and the start-up step below waits for it.
    const satzwerk::platform::UserFolders folders = satzwerk::platform::user_folders();
    std::future<satzwerk::SavedFiles> saved_files =
        std::async(std::launch::async, satzwerk::read_saved_files, satzwerk::data_folder(folders));
    // Qt WebEngine reports its GL set-up at start; nobody reads it.
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    UiSchemeHandler::register_scheme();
    // The program takes no arguments, and Qt gets none either (no -platform,
    // -display or -style from the command line). Only the web view's script
    // engine is set up: a young generation of 1 MB instead of up to 16, and
    // `gc` for the page, to drop the garbage of a large transfer at once.
    static char web_engine_args[] = "--webEngineArgs";
    static char js_flags[] = "--js-flags=--expose-gc --max-semi-space-size=1";
    static char* qt_argv[] = {argv[0], web_engine_args, js_flags, nullptr};
    static int qt_argc = 3;
    QApplication application(qt_argc, qt_argv);
    QApplication::setApplicationName("Satzwerk");
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.hand_over_to_running_instance())
        return 0;
    if (!instance.listen())
        return fail_to_start("Die Verbindung für einen zweiten Start konnte nicht eingerichtet werden.");

    PagePayloads payloads;
    UiSchemeHandler scheme_handler(payloads);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(UiSchemeHandler::scheme, &scheme_handler);

    satzwerk::App* app_handle = nullptr;
    Bridge bridge(
        [&app_handle](const QString& name, const QString& args) {
            return satzwerk::handle_command_json(*app_handle, name.toStdString(), args.toStdString());
        },
        payloads);
    QWebChannel channel;
    channel.registerObject("core", &bridge);

    MainWindow window(&channel);
    QtDesktop desktop(bridge, window,
                      [&app_handle](const std::string& id) { satzwerk::handle_menu_event(*app_handle, id); });
    satzwerk::platform::Services services = satzwerk::platform::make_services(folders, executable_path());
#ifdef _WIN32
    satzwerk::Win32Clipboard clipboard; // text and "HTML Format", written as receiving programs expect
#else
    QtClipboard clipboard;
#endif
    satzwerk::InsertQueue inserts;
    satzwerk::ShortcutStatus shortcut_status;
    satzwerk::ExpansionState expansion;

    satzwerk::AppState state(SATZWERK_DEFAULT_SERVER);
    satzwerk::App app{state,
                      desktop,
                      *services.autostart,
                      clipboard,
                      *services.watcher,
                      *services.keystroke,
                      inserts,
                      *services.shortcut,
                      shortcut_status,
                      *services.typing,
                      expansion,
                      SATZWERK_DEFAULT_SERVER,
                      satzwerk::data_folder(folders),
                      folders.home,
                      satzwerk::platform::name(),
                      satzwerk::start_sync_loop,
                      {}};
    app_handle = &app;

    QObject::connect(&instance, &SingleInstance::second_start, &window, &MainWindow::show_main);

    if (satzwerk::Outcome started = satzwerk::run_startup(app, saved_files.get()); !started.ok())
        return fail_to_start(QString::fromStdString(started.error()));
    const int code = QApplication::exec();
    // Ending without Qt's clean-up (below) skips its hand-over of the
    // clipboard, so a snippet copied last would vanish with the program.
    hand_clipboard_to_manager();
    // The synchronisation thread is detached and may be inside a request that
    // still uses the state on this stack: end the process without unwinding.
    std::fflush(nullptr);
    std::_Exit(code);
}
