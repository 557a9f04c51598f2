// How long the main thread is held up by the largest libraries the client
// accepts, in the real client's wiring (page, QWebChannel, tray): for each
// library, a sync pass of a full answer until the page's listeners have it,
// the page asking for the whole state (as it does when it loads), opening
// the tray's largest folder, the start-up's first tray menu, an insert from
// the tray, and signing out. The main thread's lateness is a 1 ms timer's
// worst gap; the same timer over a quiet second before each library is the
// noise floor, and the performance target is 50 ms. The same steps with a
// library of one snippet come first, for what they cost whatever the
// library (sign-out writes config.json and library-cache.json, each flushed
// to disk, on the main thread). The answers come from memory (the network
// exchange runs on the sync thread and is measured by sync_pass_bench).
//
// Usage: main_thread_bench [rounds]

#include "core/app/menu_events.h"
#include "core/commands/channel.h"
#include "core/commands/commands.h"
#include "core/library/strict_reader.h"
#include "core/platform/services.h"
#include "core/shell/bridge.h"
#include "core/shell/main_window.h"
#include "core/shell/page_payloads.h"
#include "core/shell/qt_clipboard.h"
#include "core/shell/qt_desktop.h"
#include "core/shell/ui_scheme.h"
#include "core/state/app.h"
#include "core/state/tray_refresh.h"
#include "core/sync/sync_loop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

long long thread_cpu_us()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// One library answer as the server writes it.
struct Shape {
    const char* name;
    int folders;           // top level, each with `per_folder` snippets
    int per_folder;        // snippets of each folder
    int subfolder_every;   // every n-th folder goes one level down into the one before (0: none)
    std::size_t html_size; // bytes of each snippet's HTML (the text is about as long)
    int extra = 0;         // snippets more in the first folder
};

std::string filler(std::size_t size, int seed)
{
    static const char* const words[] = {"Angebot",   "Rechnung", "Lieferung", "Termin", "Rückfrage",  "Bestätigung",
                                        "Kündigung", "Vertrag",  "Kunde",     "Grüßen", "Unterlagen", "Überweisung"};
    std::string out;
    out.reserve(size + 16);
    unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out += words[(state >> 8) % 12];
        out += ' ';
    }
    out.resize(size);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
        out.pop_back(); // not inside a character
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
        out.pop_back();
    return out;
}

std::string library_answer(const Shape& shape, int& snippet_count)
{
    std::string text = R"({"version":"bench-1","folders":[)";
    snippet_count = 0;
    const std::size_t third = shape.html_size / 3;
    const auto folder = [&](int f, const std::string& subfolders) {
        std::string out = R"({"id":"f)" + std::to_string(f) + R"(","name":"Ordner )" + std::to_string(f) +
                          R"( Vorlagen","snippets":[)";
        for (int s = 0; s < shape.per_folder + (f == 0 ? shape.extra : 0); ++s, ++snippet_count) {
            if (s > 0)
                out += ',';
            const std::string id = std::to_string(snippet_count);
            out += R"({"id":"s)" + id + R"(","name":"Baustein )" + id + R"( Rückfrage","html":")";
            if (third > 0)
                out += "<div>" + filler(third, snippet_count) + "</div><p><b>" + filler(third, snippet_count + 1) +
                       "</b> " + filler(third, snippet_count + 2) + "</p>";
            out += R"(","text":")";
            if (third > 0)
                out += filler(shape.html_size - 30, snippet_count);
            out += R"("})";
        }
        out += R"(],"subfolders":[)" + subfolders + "]}";
        return out;
    };
    const auto nested = [&](int f) {
        return shape.subfolder_every > 0 && f % shape.subfolder_every == shape.subfolder_every - 1;
    };
    for (int f = 0; f < shape.folders; ++f) {
        if (nested(f))
            continue; // written inside the folder before it
        if (f > 0)
            text += ',';
        std::string own = folder(f, "");
        if (f + 1 < shape.folders && nested(f + 1)) {
            own.resize(own.size() - 2); // its subfolders reopened
            own += folder(f + 1, "") + "]}";
        }
        text += own;
    }
    text += "]}";
    return text;
}

// The page's client answers from memory, in pieces as a network would.
satzwerk::HttpGet answer_from(const std::string& body)
{
    return [&body](const satzwerk::HttpRequest& request) {
        satzwerk::HttpResult result;
        result.kind = satzwerk::HttpResult::Kind::Answer;
        result.status = 200;
        result.body_complete = body.size() <= request.body_limit;
        if (!result.body_complete)
            return result;
        if (request.body_feed) {
            for (std::size_t at = 0; at < body.size(); at += 256 * 1024)
                request.body_feed->append(std::string_view(body).substr(at, 256 * 1024));
        } else {
            result.body = body;
        }
        return result;
    };
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    UiSchemeHandler::register_scheme();
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    PagePayloads payloads;
    UiSchemeHandler scheme_handler(payloads);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(UiSchemeHandler::scheme, &scheme_handler);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "satzwerk-main-thread-bench";
    std::filesystem::create_directories(folder);

    satzwerk::App* app_handle = nullptr;
    Bridge bridge(
        [&app_handle](const QString& name, const QString& args) {
            return satzwerk::handle_command_pieces(*app_handle, name.toStdString(), args.toStdString());
        },
        payloads);
    QWebChannel channel;
    channel.registerObject("core", &bridge);
    MainWindow window(&channel);
    QtDesktop desktop(bridge, window,
                      [&app_handle](const std::string& id) { satzwerk::handle_menu_event(*app_handle, id); });
    const satzwerk::platform::UserFolders user_folders = satzwerk::platform::user_folders();
    satzwerk::platform::Services services = satzwerk::platform::make_services(user_folders, "/bin/true");
    QtClipboard clipboard;
    const std::string server = "https://snippets.invalid";
    satzwerk::AppState state(server);
    satzwerk::InsertQueue inserts;
    satzwerk::ShortcutStatus shortcut_status;
    satzwerk::ExpansionState expansion;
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
                      server,
                      folder,
                      std::nullopt,
                      "linux",
                      [](satzwerk::App&) {},
                      {}};
    app_handle = &app;
    (void)desktop.create_tray([&app] { return satzwerk::build_tray_menu(satzwerk::current_tray_state(app)); });
    window.show();

    QWebEnginePage* page = window.findChild<QWebEngineView*>()->page();
    const auto in_page = [&](const QString& script) {
        auto result = std::make_shared<std::promise<QString>>();
        std::future<QString> answer = result->get_future();
        QMetaObject::invokeMethod(page, [page, script, result] {
            page->runJavaScript(script, [result](const QVariant& value) { result->set_value(value.toString()); });
        });
        return answer.get();
    };
    const auto on_main = [&](const std::function<void()>& work) {
        std::promise<void> done;
        QMetaObject::invokeMethod(&desktop, [&] {
            work();
            done.set_value();
        });
        done.get_future().get();
    };
    // Waits, from the runner, until `script` in the page gives "yes" (at most 60 s).
    const auto wait_in_page = [&](const QString& script) {
        for (int waited = 0; waited < 600; ++waited) {
            if (in_page(script) == "yes")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };

    // The main thread's worst gap beyond the timer's 1 ms since `reset`, and
    // how much of it the main thread spent on a core.
    std::atomic<long long> worst_us{0};
    std::atomic<long long> worst_busy_us{0};
    QElapsedTimer since_tick;
    since_tick.start();
    long long cpu_at_tick = thread_cpu_us();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const long long late = since_tick.nsecsElapsed() / 1000 - 1000;
        const long long cpu = thread_cpu_us();
        since_tick.restart();
        if (late > worst_us.load()) {
            worst_us = late;
            worst_busy_us = cpu - cpu_at_tick;
        }
        cpu_at_tick = cpu;
    });
    tick.start(1);

    satzwerk::SyncOptions sync_options;
    const std::size_t cap = satzwerk::HttpRequest{}.body_limit;
    // First a library of one snippet: what the steps cost without a library
    // (sign-out writes two small files on the main thread). Then near the
    // client's limits (bytes, snippets, folders): the 5,000-snippet
    // library's snippets (about 1.5 KB) as many as fit; the most snippets,
    // as small as they come; the most folders; and a folder of 20,000.
    const Shape shapes[] = {
        {"reference: one folder of one snippet", 1, 1, 0, 0},
        {"snippets of 1.5 KB, folders of 100", 415, 100, 10, 760},
        {"the most snippets, of ~60 bytes, folders of 100", 500, 100, 10, 0},
        {"the most folders, 10,000 at the top, 5 snippets each", 10000, 5, 0, 0},
        {"one folder of 20,000 snippets of 1.5 KB", 1, 20000, 0, 760},
        {"one snippet beyond the limit", 500, 100, 10, 0, 1},
    };

    int code = 0;
    std::thread runner([&] {
        const bool page_up = wait_in_page("typeof listen === 'function' ? 'yes' : 'no'");
        in_page("window.benchLibraries = 0; listen('library', (folders) => { if (folders.length > 0) "
                "benchLibraries += 1; }); 'ok'");
        if (!page_up) {
            std::fprintf(stderr, "the page did not come up\n");
            code = 1;
        }
        struct Row {
            std::string step;
            double worst_ms = 0;
            double busy_ms = 0;
        };
        double overall = 0;
        double overall_busy = 0;
        double most_busy = 0; // the most time on a core of any step's worst gap
        for (const Shape& shape : shapes) {
            if (code != 0)
                break;
            int snippets = 0;
            const std::string body = library_answer(shape, snippets);
            std::printf("\nlibrary: %s: %d snippets, answer of %.1f MB (the client's limit: %.1f MB)\n", shape.name,
                        snippets, body.size() / 1e6, cap / 1e6);
            sync_options.http = answer_from(body);
            if (body.size() > cap || snippets > static_cast<int>(satzwerk::strict::kMaxSnippets)) {
                {
                    std::lock_guard lock(state.library_lock);
                    state.library.version.clear();
                }
                satzwerk::sync_pass(app, sync_options);
                std::lock_guard lock(state.status_lock);
                std::printf("  beyond a limit: status \"%s\"\n", state.status.c_str());
                continue;
            }
            std::vector<Row> rows;
            const auto measure = [&](const std::string& step, const std::function<void()>& work,
                                     std::chrono::milliseconds settle) {
                Row row{step};
                for (int r = 0; r < rounds; ++r) {
                    worst_us = 0;
                    work();
                    std::this_thread::sleep_for(settle);
                    if (worst_us / 1000.0 >= row.worst_ms) {
                        row.worst_ms = worst_us / 1000.0;
                        row.busy_ms = worst_busy_us / 1000.0;
                    }
                }
                rows.push_back(row);
            };
            measure(
                "quiet (noise floor)", [] {}, std::chrono::milliseconds(1000));

            int received = 0;
            measure(
                "sync pass, full answer, until the page has it",
                [&] {
                    {
                        std::lock_guard lock(state.settings_lock);
                        state.config.token = "bench-token";
                    }
                    {
                        std::lock_guard lock(state.library_lock);
                        state.library.version.clear();
                    }
                    satzwerk::sync_pass(app, sync_options);
                    ++received;
                    if (!wait_in_page(QString("benchLibraries >= %1 ? 'yes' : 'no'").arg(received)))
                        code = 1;
                },
                std::chrono::milliseconds(1000));

            for (const auto& [step, command] : {std::pair{"the page asks for the start's outline", "get_state_outline"},
                                                {"the page asks for the whole state", "get_state"}}) {
                measure(
                    step,
                    [&] {
                        in_page(QString("window.benchState = null; invoke('%1').then((s) => { benchState = "
                                        "s.folders.length; }); 'ok'")
                                    .arg(command));
                        if (!wait_in_page("benchState > 0 ? 'yes' : 'no'"))
                            code = 1;
                    },
                    std::chrono::milliseconds(1000));
            }

            measure(
                "tray: the largest folder opens",
                [&] {
                    on_main([&] {
                        QMenu* top = desktop.findChild<QSystemTrayIcon*>()->contextMenu();
                        QMenu* largest = nullptr;
                        for (QAction* action : top->actions())
                            if (action->menu())
                                largest = action->menu();
                        if (largest) {
                            emit largest->aboutToShow();
                            largest->popup(QPoint(0, 0));
                        }
                    });
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    on_main([&] {
                        for (QMenu* menu :
                             desktop.findChildren<QSystemTrayIcon*>().front()->contextMenu()->findChildren<QMenu*>())
                            menu->hide();
                    });
                },
                std::chrono::milliseconds(500));

            // The start-up step builds the first menu on the main thread
            // (before the event loop runs; here while it runs, to be seen).
            measure(
                "start-up's first tray menu (on the main thread)",
                [&] {
                    on_main([&] {
                        desktop.set_tray_menu(std::make_shared<const satzwerk::TrayMenu>(
                            satzwerk::build_tray_menu(satzwerk::current_tray_state(app))));
                    });
                },
                std::chrono::milliseconds(500));

            measure(
                "tray: insert the last snippet",
                [&] { on_main([&] { satzwerk::handle_menu_event(app, "snip:s" + std::to_string(snippets - 1)); }); },
                std::chrono::milliseconds(1000));

            // Signed in again after each round, outside the measured time.
            const auto sign_in_again = [&] {
                {
                    std::lock_guard lock(state.settings_lock);
                    state.config.token = "bench-token";
                }
                satzwerk::sync_pass(app, sync_options);
                ++received;
                if (!wait_in_page(QString("benchLibraries >= %1 ? 'yes' : 'no'").arg(received)))
                    code = 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            };
            Row sign_out{"sign-out (the library emptied)"};
            for (int r = 0; r < rounds; ++r) {
                worst_us = 0;
                on_main([&] { satzwerk::set_session(app, server, std::nullopt); });
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (worst_us / 1000.0 >= sign_out.worst_ms) {
                    sign_out.worst_ms = worst_us / 1000.0;
                    sign_out.busy_ms = worst_busy_us / 1000.0;
                }
                sign_in_again();
            }
            rows.push_back(sign_out);

            for (const Row& row : rows) {
                std::printf("  %-48s worst %7.1f ms (on a core %6.1f ms)  ratio to 50 ms: %.2f\n", row.step.c_str(),
                            row.worst_ms, row.busy_ms, row.worst_ms / 50.0);
                if (&row != &rows.front() && row.worst_ms > overall) {
                    overall = row.worst_ms;
                    overall_busy = row.busy_ms;
                }
                if (&row != &rows.front())
                    most_busy = std::max(most_busy, row.busy_ms);
            }
        }
        std::printf("\nlongest main-thread block: %.1f ms (on a core %.1f ms), ratio to the 50 ms target: %.2f\n",
                    overall, overall_busy, overall / 50.0);
        std::printf("most time on a core in one block: %.1f ms, ratio to the 50 ms target: %.2f\n", most_busy,
                    most_busy / 50.0);
        std::printf("(a block far longer than its time on a core waited: for a core, or for the disk where\n"
                    " the settings are written and flushed on the main thread; compare the reference)\n");
        if (code != 0)
            std::fprintf(stderr, "a step did not finish\n");
        QMetaObject::invokeMethod(
            &application, [&] { QApplication::exit(code); }, Qt::QueuedConnection);
    });
    const int exit_code = QApplication::exec();
    runner.join();
    std::filesystem::remove_all(folder);
    return exit_code;
}
