#include "core/tray/build_tray_menu.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

using test::folder;
using test::snippet;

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
    const std::vector<Folder> folders = {
        folder(
            "a", "Briefe & Mails", {snippet("s1", "R&D"), snippet("s2", "&&")},
            {folder("b", "Alt", {}, {folder("c", "Sehr alt", {snippet("s3", "Gru\xc3\x9f")})}), folder("d", "Leer")}),
        folder("e", "Nur Unterordner", {}, {folder("f", "Unten", {snippet("s4", "x")})}),
        folder("g", "Nur Bausteine",
               {snippet("s5", "y"), abbreviated("s6", "Gru\xc3\x9f", ";mfg"), abbreviated("s7", "F&A", "&fa")}),
        folder("h", "Nichts"),
    };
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

} // namespace
} // namespace satzwerk
