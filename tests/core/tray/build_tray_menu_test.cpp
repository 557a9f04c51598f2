/*
 * Hands build_tray_menu hand-made TrayState values and compares the menu that comes back with the
 * expected one. The first two tests flatten the menu to text with test::menu_listing, so order,
 * nesting, check marks and ids are compared in one string. The third walks the MenuItem tree
 * itself, because its numbers are computed from kMenuEntriesPerLevel. The shared tail constant
 * holds the closing entries with both check marks off.
 */
#include "core/tray/build_tray_menu.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

using test::folder;
using test::snippet;

// The literal is split after \xb6 because a hex escape takes in every hex digit that follows it,
// and the ff of "ffnen" would become part of the escape.
const char* const tail = "---\n"
                         "Fenster \xc3\xb6"
                         "ffnen  #open\n"
                         "[ ] Fenster oben anpinnen  #pin\n"
                         "Aktualisieren  #refresh\n"
                         "---\n"
                         "[ ] Beim Anmelden starten  #autostart\n"
                         "Beenden  #quit\n";

std::vector<Folder> two_folders()
{
    return {folder("f1", "Kunden", {snippet("s1", "Gru\xc3\x9f")}), folder("f2", "Intern", {snippet("s2", "Urlaub")})};
}

const char* const two_folders_listing = "> Kunden\n"
                                        "  Gru\xc3\x9f  #snip:s1\n"
                                        "> Intern\n"
                                        "  Urlaub  #snip:s2\n";

Snippet abbreviated(std::string id, std::string name, std::string abbreviation)
{
    Snippet s = snippet(std::move(id), std::move(name));
    s.abbreviation = std::move(abbreviation);
    return s;
}

// The state is filled by position: folders, signed in or not, a flag, the status text, another
// flag. The two flags turn on the check marks in the tail.
struct Case {
    const char* name;
    TrayState state;
    std::string expected;
};

TEST(BuildTrayMenu, HeadFoldersAndTailFollowTheState)
{
    const std::string anmelden = "Anmelden \xe2\x80\xa6  #open\n";
    const std::string offline = "\xe2\x9a\xa0 Keine Verbindung zum Server (disabled)\n";
    const std::string none_shared = "Noch keine Bausteine freigegeben (disabled)\n";
    // The rows fix which condition wins. Signed out hides even cached folders and the offline
    // line. Signed in, the status auth or password puts a prompt above the folders and, with no
    // folders, replaces the line about missing snippets. The offline line stands between the
    // folders and the tail, and an empty status gives the same menu as ok.
    const Case cases[] = {
        {"signed out, even with a cached library", {two_folders(), false, false, "ok", false}, anmelden + tail},
        {"signed out while offline", {{}, false, false, "offline", false}, anmelden + tail},
        {"token refused", {two_folders(), true, false, "auth", false}, anmelden + two_folders_listing + tail},
        {"token refused, no folders", {{}, true, false, "auth", false}, anmelden + tail},
        {"password to change, no folders",
         {{}, true, false, "password", false},
         "Bitte Passwort \xc3\xa4ndern \xe2\x80\xa6  #open\n" + std::string(tail)},
        {"password to change",
         {two_folders(), true, false, "password", false},
         "Bitte Passwort \xc3\xa4ndern \xe2\x80\xa6  #open\n" + std::string(two_folders_listing) + tail},
        {"ok", {two_folders(), true, false, "ok", false}, two_folders_listing + std::string(tail)},
        {"before the first pass", {two_folders(), true, false, "", false}, two_folders_listing + std::string(tail)},
        {"offline", {two_folders(), true, false, "offline", false}, two_folders_listing + offline + tail},
        {"empty library", {{}, true, false, "ok", false}, none_shared + tail},
        {"empty library offline", {{}, true, false, "offline", false}, none_shared + offline + tail},
        {"pinned and start at login on",
         {{}, false, true, "", true},
         anmelden + "---\n"
                    "Fenster \xc3\xb6"
                    "ffnen  #open\n"
                    "[x] Fenster oben anpinnen  #pin\n"
                    "Aktualisieren  #refresh\n"
                    "---\n"
                    "[x] Beim Anmelden starten  #autostart\n"
                    "Beenden  #quit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::menu_listing(build_tray_menu(c.state)), c.expected);
    }
}

TEST(BuildTrayMenu, FolderSubmenusNestWithSeparatorsEmptyMarksAbbreviationsAndDoubledAmpersands)
{
    // Folder a has both subfolders and snippets, so it gets a separator; e has only subfolders and
    // g only snippets, so they get none. "Leer" and "Nichts" have neither and show the (leer)
    // mark, one nested and one at the top.
    const std::vector<Folder> folders = {
        folder(
            "a", "Briefe & Mails", {snippet("s1", "R&D"), snippet("s2", "&&")},
            {folder("b", "Alt", {}, {folder("c", "Sehr alt", {snippet("s3", "Gru\xc3\x9f")})}), folder("d", "Leer")}),
        folder("e", "Nur Unterordner", {}, {folder("f", "Unten", {snippet("s4", "x")})}),
        folder("g", "Nur Bausteine",
               {snippet("s5", "y"), abbreviated("s6", "Gru\xc3\x9f", ";mfg"), abbreviated("s7", "F&A", "&fa")}),
        folder("h", "Nichts"),
    };
    // Subfolders come before a folder's own snippets, although folder() is given them last. Each &
    // in a label is doubled, so && becomes &&&&, and so is the one in an abbreviation after the
    // tab, where &fa becomes &&fa.
    const std::string expected = "> Briefe && Mails\n"
                                 "  > Alt\n"
                                 "    > Sehr alt\n"
                                 "      Gru\xc3\x9f  #snip:s3\n"
                                 "  > Leer\n"
                                 "    (leer) (disabled)\n"
                                 "  ---\n"
                                 "  R&&D  #snip:s1\n"
                                 "  &&&&  #snip:s2\n"
                                 "> Nur Unterordner\n"
                                 "  > Unten\n"
                                 "    x  #snip:s4\n"
                                 "> Nur Bausteine\n"
                                 "  y  #snip:s5\n"
                                 "  Gru\xc3\x9f\t;mfg  #snip:s6\n"
                                 "  F&&A\t&&fa  #snip:s7\n"
                                 "> Nichts\n"
                                 "  (leer) (disabled)\n" +
                                 std::string(tail);
    EXPECT_EQ(test::menu_listing(build_tray_menu({folders, true, false, "ok", false})), expected);
}

// Labels of a level's entries, with the count of their own entries.
std::vector<std::pair<std::string, std::size_t>> level(const TrayMenu& entries)
{
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const MenuItem& entry : entries)
        out.emplace_back(entry.label, entry.children.size());
    return out;
}

TEST(BuildTrayMenu, LongLevelsComeInPartsOfAtMostKMenuEntriesPerLevel)
{
    // Ids and names count from 0 while the part labels count from 1, so s0 is the first entry of a
    // level that holds snippets alone.
    const auto snippets = [](std::size_t count) {
        std::vector<Snippet> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(snippet("s" + std::to_string(i), "B" + std::to_string(i)));
        return list;
    };
    using Level = std::vector<std::pair<std::string, std::size_t>>;
    const std::size_t per = kMenuEntriesPerLevel;

    const TrayMenu exact = build_tray_menu({{folder("a", "A", snippets(per))}, true, false, "ok", false});
    EXPECT_EQ(exact.front().children.size(), per);
    EXPECT_EQ(exact.front().children.back().id, "snip:s" + std::to_string(per - 1));

    // Two full parts and the rest; the subfolder and the separator count as entries.
    const TrayMenu longer = build_tray_menu(
        {{folder("a", "A", snippets(2 * per - 1), {folder("b", "B", snippets(1))})}, true, false, "ok", false});
    // One subfolder, one separator and 2 * per - 1 snippets make 2 * per + 1 entries. If per were
    // 10, that would be 21 entries, cut into 1–10, 11–20 and 21–21.
    const MenuItem& a = longer.front();
    EXPECT_EQ(
        level(a.children),
        (Level{{"Eintr\xc3\xa4ge 1\xe2\x80\x93" + std::to_string(per), per},
               {"Eintr\xc3\xa4ge " + std::to_string(per + 1) + "\xe2\x80\x93" + std::to_string(2 * per), per},
               {"Eintr\xc3\xa4ge " + std::to_string(2 * per + 1) + "\xe2\x80\x93" + std::to_string(2 * per + 1), 1}}));
    EXPECT_EQ(a.children[0].children[0].label, "B");
    EXPECT_EQ(a.children[0].children[1].kind, MenuItem::Kind::Separator);
    // The subfolder and the separator take places 0 and 1, so snippet i is at place i + 2. The
    // third part begins at place 2 * per, which is snippet 2 * per - 2.
    EXPECT_EQ(a.children[2].children[0].id, "snip:s" + std::to_string(2 * per - 2));

    // Top-level folders too, with the tail after them; parts of parts where the parts are too many.
    std::vector<Folder> many;
    // This many folders need per + 1 parts, one too many for a level, so the parts are grouped
    // again. If per were 10, 101 folders would give an entry 1–100 holding ten parts and an entry
    // 101–101.
    for (std::size_t i = 0; i < per * per + 1; ++i)
        many.push_back(folder("f" + std::to_string(i), "F" + std::to_string(i)));
    const TrayMenu top = build_tray_menu({many, true, false, "ok", false});
    const std::string all = std::to_string(per * per);
    // Two groups and the seven entries of the tail, separators included. ASSERT ends the test on a
    // mismatch, because the lines below index into top.
    ASSERT_EQ(top.size(), 2 + 7u);
    EXPECT_EQ(level(top).front(), (std::pair<std::string, std::size_t>("Eintr\xc3\xa4ge 1\xe2\x80\x93" + all, per)));
    EXPECT_EQ(top[0].children[1].label,
              "Eintr\xc3\xa4ge " + std::to_string(per + 1) + "\xe2\x80\x93" + std::to_string(2 * per));
    EXPECT_EQ(top[0].children[1].children.size(), per);
    EXPECT_EQ(top[0].children[1].children[0].label, "F" + std::to_string(per));
    const std::string after = std::to_string(per * per + 1);
    // The last folder is a direct child of its group, with no one-entry part in between. Its count
    // of 1 is the (leer) entry of an empty folder.
    EXPECT_EQ(level(top[1].children), (Level{{"F" + all, 1}}));
    EXPECT_EQ(top[1].label, "Eintr\xc3\xa4ge " + after + "\xe2\x80\x93" + after);
    EXPECT_EQ(top[2].kind, MenuItem::Kind::Separator);
}

} // namespace
} // namespace satzwerk
