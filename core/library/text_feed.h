#pragma once

#include "core/base/large_block.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace satzwerk
{

// A text that arrives in pieces on one thread while the strict reader reads
// it on another, so that reading is nearly done when the last piece is in.
// The room for the text is taken up front and the text does not move while
// it is read. A text that outgrows the room first stops the reader, then
// goes on growing; it is then read whole once it is complete.
class TextFeed
{
public:
    // A waiting reader is woken once `wake_step` more bytes have arrived
    // (or the text is closed): waking it for each piece of a few KB would
    // cost more than the reading.
    explicit TextFeed(std::size_t room, std::size_t wake_step = 256 * 1024);
    TextFeed(const TextFeed&) = delete;
    TextFeed& operator=(const TextFeed&) = delete;

    // The arriving side: one thread appends, then closes, saying whether
    // the text is complete. Only the first close counts.
    void append(std::string_view piece);
    void close(bool complete);

    // The whole text, once closed.
    std::string_view text() const;

    // The reading side (the strict reader): begin, wait, end. `begin_reading`
    // is false when the reader comes too late: the text outgrew its room.
    bool begin_reading();
    // The count of bytes arrived once it is beyond `size` or the text is
    // closed complete; nothing when the reader has to stop (the text
    // outgrew its room or was closed incomplete).
    std::optional<std::size_t> wait_beyond(std::size_t size);
    // The start of the text; valid from begin_reading to end_reading.
    const char* data() const { return room_text_.data(); }
    void end_reading();

private:
    void spill(); // stops the reader and moves the text to `grown_`

    LargeBlock room_text_;
    std::size_t room_;
    std::size_t wake_step_;
    std::string grown_; // the text once it outgrew the room
    bool spilled_ = false;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::size_t size_ = 0;   // bytes in room_text_
    std::size_t wanted_ = 0; // the size a waiting reader is to be woken at
    bool stopped_ = false;   // the reader must stop
    bool reading_ = false;
    bool closed_ = false;
    bool complete_ = false;
};

} // namespace satzwerk
