/*
 * Carries one growing text from an appending thread to a reading one through a fixed block. The
 * appender copies bytes in and then raises `size_` under the lock; the reader brackets its work
 * with begin_reading and end_reading and sleeps in wait_beyond. Once the block is too small, the
 * text moves to a string that the appender alone fills.
 */
#include "core/library/text_feed.h"

#include <cstring>

namespace satzwerk
{

TextFeed::TextFeed(std::size_t room, std::size_t wake_step) : room_text_(room), room_(room), wake_step_(wake_step) {}

void TextFeed::append(std::string_view piece)
{
    // `size_` never exceeds `room_`, so the subtraction cannot wrap. With room 100 and 90 bytes
    // in, a piece of 10 still fits and one of 11 spills.
    if (!spilled_ && piece.size() > room_ - size_)
        spill();
    if (spilled_) {
        grown_.append(piece);
        return;
    }
    // Only this thread writes: the bytes past `size_` are not read until
    // `size_` says so.
    std::memcpy(room_text_.data() + size_, piece.data(), piece.size());
    bool wake;
    {
        std::lock_guard guard(lock_);
        size_ += piece.size();
        wake = size_ >= wanted_;
    }
    if (wake)
        changed_.notify_all();
}

void TextFeed::spill()
{
    std::unique_lock guard(lock_);
    stopped_ = true;
    changed_.notify_all();
    // The wait gives up the lock, so end_reading can get in. The block must outlive the reader,
    // who holds a bare pointer into it.
    changed_.wait(guard, [this] { return !reading_; });
    grown_.reserve(2 * room_);
    grown_.assign(room_text_.data(), size_);
    room_text_.release();
    spilled_ = true;
}

void TextFeed::close(bool complete)
{
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return;
        closed_ = true;
        complete_ = complete;
    }
    changed_.notify_all();
}

std::string_view TextFeed::text() const
{
    if (spilled_)
        return grown_;
    std::lock_guard guard(lock_);
    return std::string_view(room_text_.data(), size_);
}

bool TextFeed::begin_reading()
{
    std::lock_guard guard(lock_);
    reading_ = !stopped_;
    return reading_;
}

std::optional<std::size_t> TextFeed::wait_beyond(std::size_t size)
{
    std::unique_lock guard(lock_);
    // With 0 bytes read and the default step, the reader sleeps until 262144 bytes are in. After a
    // complete close the answer may equal `size`, which tells the reader that no more will come.
    if (size_ <= size) {
        wanted_ = size + wake_step_;
        changed_.wait(guard, [&] { return stopped_ || closed_ || size_ >= wanted_; });
        wanted_ = 0;
    }
    if (stopped_ || (closed_ && !complete_))
        return std::nullopt;
    return size_;
}

void TextFeed::end_reading()
{
    {
        std::lock_guard guard(lock_);
        reading_ = false;
    }
    changed_.notify_all();
}

} // namespace satzwerk
