// Runs one paste of the X11 back-end that replaces typed text, as an
// abbreviation's expansion does: Backspace ERASE times in WINDOW once it is
// active, the paste, and the word end (space, tab, enter or none) after it.
// Prints how it ended: pasted, not_activated, target_elevated, no_paste_key.
// Usage: replace_typed WINDOW ERASE WORD_END

#include "core/platform/linux/x11_paste_keystroke.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    using satzwerk::WordEndKey;
    if (argc != 4) {
        std::fprintf(stderr, "usage: replace_typed WINDOW ERASE WORD_END\n");
        return 2;
    }
    WordEndKey word_end = WordEndKey::none;
    if (std::strcmp(argv[3], "space") == 0)
        word_end = WordEndKey::space;
    else if (std::strcmp(argv[3], "tab") == 0)
        word_end = WordEndKey::tab;
    else if (std::strcmp(argv[3], "enter") == 0)
        word_end = WordEndKey::enter;
    const satzwerk::PasteKeys keys{.erase_before = std::strtoul(argv[2], nullptr, 10), .word_end = word_end};
    const char* names[] = {"pasted", "not_activated", "target_elevated", "no_paste_key"};
    const satzwerk::PasteResult result = satzwerk::x11_paste(std::strtoull(argv[1], nullptr, 0), keys, {});
    std::printf("%s\n", names[static_cast<int>(result)]);
    return 0;
}
