#include "core/shell/page_payloads.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Reads the pieces of a text it holds, so a large one is handed over
// without another copy.
class TextDevice : public QIODevice
{
public:
    explicit TextDevice(satzwerk::TextPieces text) : text_(std::move(text))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return static_cast<qint64>(text_.size()); }

protected:
    qint64 readData(char* data, qint64 max_size) override
    {
        const auto& pieces = text_.pieces();
        if (pos() != at_)
            find(pos());
        qint64 done = 0;
        while (done < max_size && piece_ < pieces.size()) {
            const std::string& piece = *pieces[piece_];
            const std::size_t length = std::min(static_cast<std::size_t>(max_size - done), piece.size() - in_piece_);
            std::memcpy(data + done, piece.data() + in_piece_, length);
            done += static_cast<qint64>(length);
            in_piece_ += length;
            if (in_piece_ == piece.size()) {
                ++piece_;
                in_piece_ = 0;
            }
        }
        at_ += done;
        if (done == 0 && piece_ >= pieces.size())
            return -1;
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // The piece and the place in it of `position` (after a seek).
    void find(qint64 position)
    {
        piece_ = 0;
        in_piece_ = 0;
        at_ = position;
        std::size_t left = static_cast<std::size_t>(position);
        const auto& pieces = text_.pieces();
        while (piece_ < pieces.size() && left >= pieces[piece_]->size()) {
            left -= pieces[piece_]->size();
            ++piece_;
        }
        in_piece_ = left;
    }

    satzwerk::TextPieces text_;
    qint64 at_ = 0;            // where the next read starts
    std::size_t piece_ = 0;    // in which piece
    std::size_t in_piece_ = 0; // and where in it
};

constexpr const char* kPrefix = "payload-";
constexpr const char* kSuffix = ".json";
// A page that reloads never fetches what was meant for its predecessor: only
// the newest payloads are kept, so memory stays bounded.
constexpr std::size_t kMaxKept = 8;

} // namespace

QString PagePayloads::keep(satzwerk::TextPieces body, const QString& group)
{
    if (!group.isEmpty())
        std::erase_if(kept_, [&](const Kept& kept) { return kept.group == group; });
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char*>(random.data()), sizeof(random));
    QString name = QString::fromLatin1(kPrefix) + QString::fromLatin1(bytes.toHex()) + QString::fromLatin1(kSuffix);
    kept_.push_back({name, group, std::move(body)});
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
