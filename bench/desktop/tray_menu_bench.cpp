// The tray menu for a library of 2,000 snippets (20 folders of 100, every
// second with an abbreviation) against a bare QMenu with the same submenus
// and entries built whole, in interleaved pairs: the build as the client
// does it on a library change (submenus filled when about to open), and the
// same with every submenu opened once.
//
// Usage: tray_menu_bench [pairs]

#include "core/shell/tray_menu_adapter.h"
#include "core/tray/build_tray_menu.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Takes a copy so the caller's order stays as it was. The list must not be empty; with 7 values it
// returns index 3, with an even count such as 4 the upper middle one, index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Whatever the work creates locally is also destroyed before the clock is read again, so the
// figures below include tearing the menu down.
double time_ms(const std::function<void()>& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Even-numbered snippets get an abbreviation: folder 3, snippet 4 has the id "s3-4" and the
// abbreviation ";b3-4", snippet 5 has none. With 20 folders of 100 that makes 1,000 abbreviations.
satzwerk::TrayState library_state(int folders, int per_folder)
{
    satzwerk::TrayState state;
    state.has_token = true;
    state.status = "ok";
    for (int f = 0; f < folders; ++f) {
        satzwerk::Folder folder{"f" + std::to_string(f), "Ordner " + std::to_string(f), {}, {}};
        for (int s = 0; s < per_folder; ++s) {
            const std::string id = std::to_string(f) + "-" + std::to_string(s);
            folder.snippets.push_back({"s" + id, "Baustein " + id + " Rückfrage & Termin", {}, {}});
            if (s % 2 == 0)
                folder.snippets.back().abbreviation = ";b" + id; // shown beside the name
        }
        state.folders.push_back(std::move(folder));
    }
    return state;
}

// Emits the signal by hand, so submenus are filled without a window appearing. The signal comes
// before the recursion, because entries added in response to it must be there when the submenu is
// walked.
void open_every_submenu(QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            emit sub->aboutToShow();
            open_every_submenu(*sub);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    // Built once, outside the timed work, and shared by all three variants.
    const satzwerk::TrayState state = library_state(20, 100);
    const MenuItemHandler ignore = [](const std::string&) {};

    std::vector<double> ours, ours_opened, bare;
    // The three variants take turns within each round, so a slow spell on the machine touches them
    // all rather than one.
    for (int i = 0; i < pairs; ++i) {
        bare.push_back(time_ms([&] {
            QMenu menu;
            for (const satzwerk::Folder& folder : state.folders) {
                QMenu* sub = menu.addMenu(QString::fromStdString(folder.name));
                for (const satzwerk::Snippet& snippet : folder.snippets) {
                    // In a QMenu, text after a tab is shown in the shortcut column.
                    const std::string shown =
                        snippet.abbreviation.empty() ? snippet.name : snippet.name + '\t' + snippet.abbreviation;
                    sub->addAction(QString::fromStdString(shown));
                }
            }
        }));
        // build_tray_menu is inside the timing, so this covers turning the state into a menu model
        // as well as filling the QMenu.
        ours.push_back(time_ms([&] {
            QMenu menu;
            fill_qmenu(menu, std::make_shared<const satzwerk::TrayMenu>(satzwerk::build_tray_menu(state)), ignore);
        }));
        // Starts again from a fresh menu, so this figure contains the whole build plus the
        // opening, not the opening alone.
        ours_opened.push_back(time_ms([&] {
            QMenu menu;
            fill_qmenu(menu, std::make_shared<const satzwerk::TrayMenu>(satzwerk::build_tray_menu(state)), ignore);
            open_every_submenu(menu);
        }));
    }
    // The ratios divide one median by another; they aren't medians of per-round ratios.
    std::printf("tray menu, 2,000 snippets in 20 folders, median of %d:\n", pairs);
    std::printf("  built on a library change: %.1f ms; bare QMenu built whole: %.1f ms; ratio %.2f\n", median(ours),
                median(bare), median(ours) / median(bare));
    std::printf("  with every submenu opened once: %.1f ms; ratio %.2f\n", median(ours_opened),
                median(ours_opened) / median(bare));
    return 0;
}
