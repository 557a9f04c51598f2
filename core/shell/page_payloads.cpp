/*
 * Holds JSON bodies in memory under random names until each is collected. keep stores a body and
 * returns its name; take moves the body into a read-only device and forgets the entry. A later
 * body of the same group, or the limit on entries, can drop one before it is taken, so a caller
 * must expect null from take.
 */
#include "core/shell/page_payloads.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Reads a text it owns, so a large one is handed over without another copy.
class TextDevice : public QIODevice
{
public:
    explicit TextDevice(std::string text) : text_(std::move(text)) { open(QIODevice::ReadOnly); }

    qint64 size() const override { return static_cast<qint64>(text_.size()); }

protected:
    qint64 readData(char* data, qint64 max_size) override
    {
        const qint64 at = pos();
        // With 10 bytes of text, position 8 and max_size 4, two bytes are copied; at the end -1
        // tells the reader that nothing follows.
        const qint64 length = std::min(max_size, size() - at);
        if (length <= 0)
            return at >= size() ? -1 : 0;
        std::memcpy(data, text_.data() + at, static_cast<std::size_t>(length));
        return length;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::string text_;
};

constexpr const char* kPrefix = "payload-";
constexpr const char* kSuffix = ".json";
// A page that reloads never fetches what was meant for its predecessor: only
// the newest payloads are kept, so memory stays bounded.
constexpr std::size_t kMaxKept = 8;

} // namespace

QString PagePayloads::keep(std::string body, const QString& group)
{
    // An empty group stands for no group; without this check all ungrouped bodies would displace
    // one another.
    if (!group.isEmpty())
        std::erase_if(kept_, [&](const Kept& kept) { return kept.group == group; });
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    // Four 32-bit words are 16 bytes, so 32 hex digits stand between prefix and suffix.
    const QByteArray bytes(reinterpret_cast<const char*>(random.data()), sizeof(random));
    QString name = QString::fromLatin1(kPrefix) + QString::fromLatin1(bytes.toHex()) + QString::fromLatin1(kSuffix);
    kept_.push_back({name, group, std::move(body)});
    // One body is added per call, so dropping one is enough: the ninth pushes out the oldest.
    if (kept_.size() > kMaxKept)
        kept_.pop_front();
    return name;
}

std::unique_ptr<QIODevice> PagePayloads::take(const QString& name)
{
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.name == name; });
    if (found == kept_.end())
        return nullptr;
    auto device = std::make_unique<TextDevice>(std::move(found->body));
    kept_.erase(found);
    return device;
}

bool PagePayloads::is_payload_name(const QString& name)
{
    return name.startsWith(QLatin1String(kPrefix));
}
