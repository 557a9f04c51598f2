#include "core/shell/bridge.h"

#include "core/shell/heap_trim.h"
#include "core/shell/page_payloads.h"

namespace
{

// Up to this size a payload goes through QWebChannel as text; beyond it the
// page fetches the bytes, which costs one request but no conversions.
constexpr std::size_t kLargePayload = 32 * 1024; // bytes of UTF-8

} // namespace

Bridge::Bridge(Handler handler, PagePayloads& payloads, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), payloads_(payloads)
{
}

QString Bridge::hand_over(satzwerk::TextPieces answer)
{
    if (answer.size() <= kLargePayload)
        return QString::fromStdString(answer.joined());
    const QString address = payloads_.keep(std::move(answer));
    trim_heap_soon(this);
    return QStringLiteral(R"({"fetch":"%1"})").arg(address);
}

void Bridge::send_event(const QString& name, std::string payload_json)
{
    if (payload_json.size() <= kLargePayload) {
        emit event(name, QString::fromStdString(payload_json));
        return;
    }
    emit event_at(name, payloads_.keep(satzwerk::TextPieces(std::move(payload_json)), QStringLiteral("event:") + name));
    trim_heap_soon(this);
}
