// One process, the real client's wiring (page, QWebChannel, tray), and N
// interleaved pairs: a bare libcurl program (curl_reference, next to this
// one) fetching the library asked as the client asks (gzip accepted) into
// room reserved for its length and putting it in place as the client puts
// its cache (temporary file, flush, rename, folder flush), then a full sync
// pass of the same library; each pair is
// preceded by the same program fetching plain bytes, printed for
// comparison. Prints the medians from the request to the cache file in
// place (seen through inotify) and of the whole pass, their ratios and the
// main thread's worst lateness (a 1 ms timer) during the passes, and when
// the library reached the page's listeners.
//
// The reference is a program of its own so that it starts from fresh
// memory, as a bare program does; our pass starts from a trimmed heap, as it
// does in use (the shell trims the heap after a large library). Run in this
// process, the reference would reuse the pages its earlier runs had faulted
// in, and fresh pages are what a large library costs most on some
// machines; the page faults of each run are printed, and so is the same
// libcurl code run in this process, pages warm, for comparison.
//
// Usage: sync_pass_bench <server address> <token> [pairs]

#include "curl_reference.h"
#include "reference_run.h"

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
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <malloc.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time the calling thread has used.
long long thread_cpu_us()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Gives the heap's free pages back, so the next run faults in the pages it
// writes; the count of page faults before that run.
long start_cold()
{
    malloc_trim(0);
    return page_faults();
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <server address> <token> [pairs]\n", argv[0]);
        return 2;
    }
    const std::string server = argv[1];
    const std::string token = argv[2];
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 7;

    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    UiSchemeHandler::register_scheme();
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    PagePayloads payloads;
    UiSchemeHandler scheme_handler(payloads);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(UiSchemeHandler::scheme, &scheme_handler);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "satzwerk-sync-bench";
    std::filesystem::create_directories(folder);

    Bridge bridge(
        [](const QString&, const QString&) { return satzwerk::TextPieces(R"({"ok":false,"error":"bench"})"); },
        payloads);
    QWebChannel channel;
    channel.registerObject("core", &bridge);
    MainWindow window(&channel);
    QtDesktop desktop(bridge, window, [](const std::string&) {});
    const satzwerk::platform::UserFolders folders = satzwerk::platform::user_folders();
    satzwerk::platform::Services services = satzwerk::platform::make_services(folders, "/bin/true");
    QtClipboard clipboard;
    satzwerk::AppState state(server);
    state.config.token = token;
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
    (void)desktop.create_tray([&app] { return satzwerk::build_tray_menu(satzwerk::current_tray_state(app)); });

    // Runs `script` in the page and gives its result (a string), from another thread.
    QWebEnginePage* page = window.findChild<QWebEngineView*>()->page();
    const auto in_page = [&](const QString& script) {
        auto result = std::make_shared<std::promise<QString>>();
        std::future<QString> answer = result->get_future();
        QMetaObject::invokeMethod(page, [page, script, result] {
            page->runJavaScript(script, [result](const QVariant& value) { result->set_value(value.toString()); });
        });
        return answer.get();
    };

    // The main thread's lateness: a 1 ms timer's worst gap beyond 1 ms, and
    // how much of that gap the main thread itself spent on a core (the rest
    // it waited: for a core the other processes held, or for a lock).
    std::atomic<long long> worst_us{0};
    std::atomic<long long> worst_busy_us{0};
    std::atomic<long long> worst_at_ns{0}; // when the worst gap ended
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
            worst_at_ns = Clock::now().time_since_epoch().count();
        }
        cpu_at_tick = cpu;
    });
    tick.start(1);

    // The moment the cache file is renamed into place.
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO);
    std::atomic<long long> cache_written_ns{0};
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        while (true) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0)
                return;
            const auto* event = reinterpret_cast<const inotify_event*>(buffer);
            if (event->len == 0 || std::string_view(event->name) == "stop")
                return;
            if (std::string_view(event->name) == "library-cache.json")
                cache_written_ns = Clock::now().time_since_epoch().count();
        }
    });

    satzwerk::prepare_http_client();
    const std::filesystem::path reference_program = std::filesystem::path(argv[0]).parent_path() / "curl_reference";
    int code = 0;
    std::thread runner([&] {
        std::this_thread::sleep_for(std::chrono::seconds(4)); // page loaded, channel up
        // Each library event's arrival at the page (epoch ms) and its folder count.
        in_page("window.benchArrivals = []; listen('library', (folders) => "
                "benchArrivals.push([Date.now(), folders.length])); 'ok'");
        std::vector<double> pass_started; // epoch ms
        const std::string url = satzwerk::library_address(server, "");
        const std::string warm_up_url = server + "/api/me";
        std::vector<double> reference, plain_reference, ours, whole, stall_reference, stall_ours, busy_ours;
        std::vector<double> faults_reference, faults_ours, warm_reference;
        for (int i = 0; i < pairs && code == 0; ++i) {
            const std::optional<ReferenceRun> plain =
                run_reference(reference_program, url, warm_up_url, token, folder / "reference.json", false, 0);
            if (!plain)
                code = 1;
            const std::size_t body_size = plain ? plain->bytes : 0;
            plain_reference.push_back(plain ? plain->ms : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));

            worst_us = 0;
            const std::optional<ReferenceRun> gzip =
                run_reference(reference_program, url, warm_up_url, token, folder / "reference.json", true, body_size);
            if (!gzip)
                code = 1;
            reference.push_back(gzip ? gzip->ms : 0);
            faults_reference.push_back(gzip ? static_cast<double>(gzip->faults) : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));

            const Clock::time_point w = Clock::now();
            if (!curl_fetch_and_store(url, token, folder / "reference.json", true, body_size))
                code = 1;
            warm_reference.push_back(ms_since(w));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            stall_reference.push_back(worst_us / 1000.0);

            {
                std::lock_guard lock(state.library_lock);
                state.library.version.clear(); // a full answer each time
            }
            worst_us = 0;
            cache_written_ns = 0;
            const long faults = start_cold();
            const Clock::time_point b = Clock::now();
            pass_started.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count());
            satzwerk::sync_pass(app, satzwerk::SyncOptions{});
            whole.push_back(ms_since(b));
            faults_ours.push_back(static_cast<double>(page_faults() - faults));
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the watcher has seen the rename
            const Clock::time_point written{Clock::duration{cache_written_ns.load()}};
            ours.push_back(std::chrono::duration<double, std::milli>(written - b).count());
            // The page event and the tray on the main thread: wait for the page
            // to have this library (a large one takes a while), then a little more.
            for (int waited = 0; waited < 300 && in_page("benchArrivals.length").toInt() < i + 1; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            stall_ours.push_back(worst_us / 1000.0);
            std::fprintf(
                stderr, "worst gap %.1f ms, ended %.1f ms after the request; cache written at %.1f ms\n",
                worst_us / 1000.0,
                std::chrono::duration<double, std::milli>(Clock::time_point{Clock::duration{worst_at_ns.load()}} - b)
                    .count(),
                ours.back());
            busy_ours.push_back(worst_busy_us / 1000.0);
            std::lock_guard lock(state.status_lock);
            if (state.status != "ok")
                code = 1;
        }
        std::vector<double> at_page;
        const QJsonArray arrivals = QJsonDocument::fromJson(in_page("JSON.stringify(benchArrivals)").toUtf8()).array();
        for (qsizetype i = 0; i < arrivals.size() && i < static_cast<qsizetype>(pass_started.size()); ++i) {
            if (arrivals[i][1].toInt() > 0)
                at_page.push_back(arrivals[i][0].toDouble() - pass_started[static_cast<std::size_t>(i)]);
        }
        if (at_page.size() != pass_started.size()) {
            std::fprintf(stderr, "the page received %zu of %zu libraries\n", at_page.size(), pass_started.size());
            code = 1;
        }
        if (code == 0) {
            std::printf("sync pass, request to cache file in place, median of %d: %.1f ms\n", pairs, median(ours));
            std::printf("bare libcurl program, same request (gzip) into reserved room, temporary file + fsync + "
                        "rename + folder fsync, median of %d: %.1f ms\n",
                        pairs, median(reference));
            std::printf("ratio: %.2f (target <= 1.2)\n", median(ours) / median(reference));
            std::printf("the same program without gzip (plain bytes), median of %d: %.1f ms, ratio %.2f\n", pairs,
                        median(plain_reference), median(ours) / median(plain_reference));
            std::printf("libcurl (gzip) in this process, its pages warm from earlier runs: %.1f ms, ratio %.2f\n",
                        median(warm_reference), median(ours) / median(warm_reference));
            std::printf("whole pass on the sync thread (page text and tray included): %.1f ms, ratio %.2f\n",
                        median(whole), median(whole) / median(reference));
            std::printf("page faults per run, median: our pass %.0f, libcurl (gzip) %.0f\n", median(faults_ours),
                        median(faults_reference));
            std::printf("library at the page's listeners: median %.1f ms after the request\n", median(at_page));
            std::printf("main-thread stall during our passes (target <= 50 ms): worst %.1f ms, median %.1f ms\n",
                        *std::max_element(stall_ours.begin(), stall_ours.end()), median(stall_ours));
            const auto worst_pass = std::max_element(stall_ours.begin(), stall_ours.end()) - stall_ours.begin();
            std::printf("  of the worst, on a core: %.1f ms (the rest waiting for a core or a lock); median %.1f ms\n",
                        busy_ours[static_cast<std::size_t>(worst_pass)], median(busy_ours));
            std::printf("main-thread stall during the reference (noise floor):  worst %.1f ms, median %.1f ms\n",
                        *std::max_element(stall_reference.begin(), stall_reference.end()), median(stall_reference));
        } else {
            std::fprintf(stderr, "a pass failed\n");
        }
        QMetaObject::invokeMethod(
            &application, [&] { QApplication::exit(code); }, Qt::QueuedConnection);
    });
    const int exit_code = QApplication::exec();
    runner.join();
    std::FILE* stop = std::fopen((folder / ".stop").c_str(), "w");
    if (stop)
        std::fclose(stop);
    std::filesystem::rename(folder / ".stop", folder / "stop");
    watcher.join();
    ::close(watch);
    std::filesystem::remove_all(folder);
    return exit_code;
}
