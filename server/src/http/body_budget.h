#pragma once

#include <atomic>
#include <cstddef>

namespace satzwerk::server
{

// Bounds the memory of all request bodies being read at once.
class BodyBudget
{
public:
    explicit BodyBudget(std::size_t limit) : limit_(limit) {}

    // Holds its share of the budget until destroyed or reset.
    class Reservation
    {
    public:
        Reservation() = default;
        Reservation(BodyBudget* budget, std::size_t size) : budget_(budget), size_(size) {}
        Reservation(Reservation&& other) noexcept : budget_(other.budget_), size_(other.size_)
        {
            other.budget_ = nullptr;
        }
        Reservation& operator=(Reservation&& other) noexcept
        {
            if (this != &other) {
                reset();
                budget_ = other.budget_;
                size_ = other.size_;
                other.budget_ = nullptr;
            }
            return *this;
        }
        ~Reservation() { reset(); }
        void reset()
        {
            if (budget_) {
                budget_->used_.fetch_sub(size_);
                budget_ = nullptr;
            }
        }

    private:
        BodyBudget* budget_ = nullptr;
        std::size_t size_ = 0;
    };

    // False when size bytes more would exceed the limit.
    bool try_reserve(std::size_t size, Reservation& reservation)
    {
        std::size_t used = used_.load();
        do {
            if (size > limit_ - used) {
                return false;
            }
        } while (!used_.compare_exchange_weak(used, used + size));
        reservation = Reservation(this, size);
        return true;
    }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

} // namespace satzwerk::server
