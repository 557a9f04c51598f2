// The Windows clipboard writer, read back as a receiving program would.

#include "core/platform/windows/wide_text.h"
#include "core/platform/windows/win32_clipboard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <thread>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;

// Registering a name that is already registered returns the existing id, so this yields the same
// format the writer uses under that name.
UINT html_format()
{
    return RegisterClipboardFormatW(L"HTML Format");
}

struct ClipboardContent {
    std::wstring text;
    std::optional<std::string> html; // the bytes of "HTML Format", when present
};

// The handles belong to the clipboard and are valid only while it is open, so both contents are
// copied before closing and the handles are not freed. A missing format gives a null handle: the
// text then stays empty and the html unset.
ClipboardContent read_clipboard()
{
    ClipboardContent content;
    EXPECT_TRUE(OpenClipboard(nullptr));
    if (HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
        content.text = static_cast<const wchar_t*>(GlobalLock(text));
        GlobalUnlock(text);
    }
    if (HANDLE html = GetClipboardData(html_format())) {
        const auto* bytes = static_cast<const char*>(GlobalLock(html));
        // The whole block is taken, including padding at its end, because its size is all that is
        // known here; the text above ends at its null character instead.
        content.html = std::string(bytes, GlobalSize(html));
        GlobalUnlock(html);
    }
    CloseClipboard();
    return content;
}

// What a receiving program reads: the bytes up to EndHTML (Windows may round
// a block's size up).
std::string up_to_end_html(const std::string& data)
{
    // The marker has 8 characters and is followed by ten digits, so "EndHTML:0000000199" keeps the
    // first 199 bytes. Data without the marker is returned whole, and the comparison then shows
    // it.
    const std::size_t at = data.find("EndHTML:");
    if (at == std::string::npos)
        return data;
    return data.substr(0, std::stoul(data.substr(at + 8, 10)));
}

TEST(Win32Clipboard, PutsTextAndTheHtmlEnvelopeWithExactOffsets)
{
    struct Case {
        const char* name;
        std::string text;
        std::string fragment;
        std::wstring expected_text;
        std::string expected_html;
    };
    // Offsets count UTF-8 bytes from the start of the data. The header takes 105 bytes and the
    // lines up to the fragment another 38, so it starts at 143. The first fragment has 18 bytes,
    // as its two umlaut-like letters take two each, and ends at 161; 38 more bytes close the
    // document at 199. The empty div has 11 bytes, giving 154 and 192. The literals are split
    // before "e" because a hex escape would take that letter in as another digit.
    const Case cases[] = {
        {"multi-byte",
         "Gr\xc3\xbc\xc3\x9f"
         "e\n\xe2\x82\xac \xf0\x9f\x98\x80",
         "<div>Gr\xc3\xbc\xc3\x9f"
         "e</div>",
         L"Gr\u00fc\u00dfe\n\u20ac \U0001F600",
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000199\r\nStartFragment:0000000143\r\n"
         "EndFragment:0000000161\r\n<html>\r\n<body>\r\n<!--StartFragment-->\r\n<div>Gr\xc3\xbc\xc3\x9f"
         "e</div>\r\n<!--EndFragment-->\r\n</body>\r\n</html>"},
        {"empty", "", "<div></div>", L"",
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000192\r\nStartFragment:0000000143\r\n"
         "EndFragment:0000000154\r\n<html>\r\n<body>\r\n<!--StartFragment-->\r\n<div></div>\r\n<!--EndFragment-->"
         "\r\n</body>\r\n</html>"},
    };
    Win32Clipboard clipboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = clipboard.write(c.text, &c.fragment);
        ASSERT_TRUE(outcome.ok()) << outcome.error();

        const ClipboardContent content = read_clipboard();
        EXPECT_EQ(content.text, c.expected_text); // bare line feeds stay
        ASSERT_TRUE(content.html.has_value());
        EXPECT_EQ(up_to_end_html(*content.html), c.expected_html);
    }
}

// The first write puts HTML on the clipboard, so the second proves that a write without a fragment
// clears the old formats. Otherwise a program that prefers HTML would paste the earlier content.
TEST(Win32Clipboard, PlainTextAloneLeavesNoHtmlFromBefore)
{
    Win32Clipboard clipboard;
    const std::string fragment = "<div><b>alt</b></div>";
    ASSERT_TRUE(clipboard.write("alt", &fragment).ok());

    ASSERT_TRUE(clipboard.write("neu", nullptr).ok());

    const ClipboardContent content = read_clipboard();
    EXPECT_EQ(content.text, L"neu");
    EXPECT_FALSE(content.html.has_value());
}

TEST(Win32Clipboard, ClipboardHeldByAnotherPartyFailsAfterTheRetries)
{
    Win32Clipboard clipboard;
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // A second thread opens the clipboard and keeps it open, standing in for another program. The
    // flag is set only after the open succeeded, so the write below surely meets a held clipboard.
    std::thread other([&] {
        if (!OpenClipboard(nullptr))
            return;
        holding = true;
        while (!release)
            std::this_thread::sleep_for(5ms);
        CloseClipboard();
    });
    while (!holding)
        std::this_thread::sleep_for(1ms);

    const auto started = std::chrono::steady_clock::now();
    const Outcome held = clipboard.write("x", nullptr);
    const auto took = std::chrono::steady_clock::now() - started;
    // Released and joined before the first ASSERT: a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable would terminate the whole program.
    release = true;
    other.join();

    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error(), "The native clipboard is not accessible due to being held by another party.");
    EXPECT_GE(took, 25ms); // five waits of 5 ms between six attempts
    EXPECT_LT(took, 1s);
    // The same writer works again once the clipboard is free, so a failed attempt leaves nothing
    // behind that blocks it.
    EXPECT_TRUE(clipboard.write("wieder frei", nullptr).ok());
}

} // namespace
} // namespace satzwerk
