#include "core/shell/page_payloads.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace
{

constexpr const char* kPrefix = "payload-";
constexpr const char* kSuffix = ".json";
// A page that reloads never fetches what was meant for its predecessor: only
// the newest payloads are kept, so memory stays bounded.
constexpr std::size_t kMaxKept = 8;

} // namespace

QString PagePayloads::keep(QByteArray body)
{
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char*>(random.data()), sizeof(random));
    QString name = QString::fromLatin1(kPrefix) + QString::fromLatin1(bytes.toHex()) + QString::fromLatin1(kSuffix);
    kept_.push_back({name, std::move(body)});
    if (kept_.size() > kMaxKept)
        kept_.pop_front();
    return name;
}

std::optional<QByteArray> PagePayloads::take(const QString& name)
{
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.name == name; });
    if (found == kept_.end())
        return std::nullopt;
    QByteArray body = std::move(found->body);
    kept_.erase(found);
    return body;
}

bool PagePayloads::is_payload_name(const QString& name)
{
    return name.startsWith(QLatin1String(kPrefix));
}
