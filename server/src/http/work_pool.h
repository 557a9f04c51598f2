#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace satzwerk::server
{

// A few threads of their own for work that must not occupy the threads that
// read and write connections (database calls, password hashing). Jobs wait
// in two lanes: `first` is always taken before `normal`, and each lane holds
// at most queue_limit waiting jobs; beyond that try_post refuses at once.
// In the normal lane one group (a client network) may hold only a share of
// the places, so many clients cannot crowd out the rest. A job that waited
// longer than max_wait is not run: its `late` action answers instead.
class WorkPool
{
public:
    enum class Lane { first, normal };

    struct Limits {
        std::size_t threads = 1;
        std::size_t queue_limit = 16;
        std::size_t group_limit = 0;           // places one group may hold in the normal lane; 0: no limit
        std::chrono::milliseconds max_wait{0}; // 0: jobs wait as long as it takes
    };

    explicit WorkPool(const Limits& limits);
    // Finishes the jobs that are running; drops those still waiting.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False when the lane (or the group's share of it) is full.
    bool try_post(std::function<void()> job, std::function<void()> late = {}, Lane lane = Lane::normal,
                  const std::string& group = {});

private:
    struct Entry {
        std::function<void()> job;
        std::function<void()> late;
        std::string group;
        std::chrono::steady_clock::time_point posted;
    };

    void work();
    std::deque<Entry>& queue(Lane lane) { return lane == Lane::first ? first_ : normal_; }

    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> first_;
    std::deque<Entry> normal_;
    std::unordered_map<std::string, std::size_t> group_places_; // waiting or running, normal lane
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace satzwerk::server
