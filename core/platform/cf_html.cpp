/*
 * Builds the clipboard envelope in one pass by working out all byte offsets from known lengths
 * before writing any text. The header's size is fixed, so the offsets it contains cannot shift the
 * parts they point to.
 */
#include "core/platform/cf_html.h"

#include <string>

namespace satzwerk
{
namespace
{

constexpr std::string_view document_head = "<html>\r\n<body>\r\n<!--StartFragment-->\r\n";
constexpr std::string_view document_tail = "\r\n<!--EndFragment-->\r\n</body>\r\n</html>";

// The offset as ten decimal digits, zero-padded.
std::string offset_line(std::string_view key, std::size_t offset)
{
    std::string digits = std::to_string(offset);
    // Padding keeps each line as wide as its zero-filled model in `header_size`: 105 becomes
    // 0000000105.
    if (digits.size() < 10)
        digits.insert(0, 10 - digits.size(), '0');
    return std::string(key) + digits + "\r\n";
}

} // namespace

std::string cf_html_envelope(std::string_view fragment)
{
    // Every header line has a fixed width, so its length is known before the offsets are.
    constexpr std::size_t header_size =
        std::string_view("Version:0.9\r\n").size() + std::string_view("StartHTML:0000000000\r\n").size() +
        std::string_view("EndHTML:0000000000\r\n").size() + std::string_view("StartFragment:0000000000\r\n").size() +
        std::string_view("EndFragment:0000000000\r\n").size();
    // The header takes 105 bytes and the document head 38, so the fragment starts at 143. A
    // fragment of 5 bytes ends at 148, and the 38 bytes of the tail bring the end of the document
    // to 186.
    const std::size_t start_html = header_size;
    const std::size_t start_fragment = start_html + document_head.size();
    const std::size_t end_fragment = start_fragment + fragment.size();
    const std::size_t end_html = end_fragment + document_tail.size();

    std::string data = "Version:0.9\r\n";
    data += offset_line("StartHTML:", start_html);
    data += offset_line("EndHTML:", end_html);
    data += offset_line("StartFragment:", start_fragment);
    data += offset_line("EndFragment:", end_fragment);
    data += document_head;
    data += fragment;
    data += document_tail;
    return data;
}

} // namespace satzwerk
