#include "core/shell/bridge.h"

#include "core/shell/heap_trim.h"

namespace
{

// QWebChannel hands one message to the page in time that grows faster than
// its size: 8 MB in one answer take several times as long as in parts. Parts
// of 32 Ki UTF-16 code units also stay below the size the page's script
// engine keeps apart as large objects, so they are freed soon after use.
constexpr qsizetype kAnswerPartLength = 32 * 1024;

} // namespace

QString Bridge::hand_over(QString answer)
{
    if (answer.size() <= kAnswerPartLength)
        return answer;
    std::vector<QStringView> parts;
    const QStringView text(answer);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype length = std::min(kAnswerPartLength, text.size() - start);
        // Never split a surrogate pair.
        if (start + length < text.size() && text[start + length - 1].isHighSurrogate())
            --length;
        parts.push_back(text.mid(start, length));
        start += length;
    }
    const int call = ++calls_;
    const int count = static_cast<int>(parts.size());
    for (int index = 0; index < count; ++index)
        emit answer_part(call, index, count, parts[static_cast<std::size_t>(index)].toString());
    trim_heap_soon(this);
    return QStringLiteral(R"({"parts":%1})").arg(call);
}
