#pragma once

#include <atomic>
#include <cstddef>

namespace satzwerk::server
{

// Bounds the memory of all request bodies being read at once. Each body
// takes its share as its bytes arrive, never more than it holds.
class BodyBudget
{
public:
    explicit BodyBudget(std::size_t limit) : limit_(limit) {}

    // One body's share; given back when reset or destroyed.
    class Share
    {
    public:
        explicit Share(BodyBudget& budget) : budget_(budget) {}
        ~Share() { reset(); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // False (and nothing taken) when the budget cannot cover `size` bytes in all.
        bool grow_to(std::size_t size)
        {
            if (size <= size_) {
                return true;
            }
            if (!budget_.take(size - size_)) {
                return false;
            }
            size_ = size;
            return true;
        }
        void reset()
        {
            budget_.used_.fetch_sub(size_);
            size_ = 0;
        }

    private:
        BodyBudget& budget_;
        std::size_t size_ = 0;
    };

private:
    bool take(std::size_t size)
    {
        std::size_t used = used_.load();
        do {
            if (size > limit_ - used) {
                return false;
            }
        } while (!used_.compare_exchange_weak(used, used + size));
        return true;
    }

    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

} // namespace satzwerk::server
