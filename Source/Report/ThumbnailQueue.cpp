/*
 * Workers claim still indexes in order under lock_, make each thumbnail outside the lock, and park
 * the result in made_ under its index, where Take waits for it. next_ may run at most ahead_
 * stills past taken_, so only a small window of finished thumbnails sits in memory. Every change
 * to next_, taken_, made_ or stop_ is followed by notify_all on the one condition variable, so
 * workers and Take both recheck their conditions.
 */
#include "Report/ThumbnailQueue.h"

#include <algorithm>

#include "Base/Thread.h"

namespace report {

ThumbnailQueue::ThumbnailQueue(std::vector<Path> stills, int maxWidth, int maxHeight, int workers, size_t ahead)
    : stills_(std::move(stills)), maxWidth_(maxWidth), maxHeight_(maxHeight), ahead_(std::max<size_t>(ahead, 1)) {
    // At least one thread and no more than there are stills: 4 workers for 2 stills start 2
    // threads. With no stills one thread still starts and returns at once, since next_ >= 0.
    const size_t count = std::min(static_cast<size_t>(std::max(workers, 1)), std::max<size_t>(stills_.size(), 1));
    for (size_t i = 0; i < count; ++i) workers_.push_back(base::StartThread("orvex-thumbs", [this] { Work(); }));
}

ThumbnailQueue::~ThumbnailQueue() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

int ThumbnailQueue::WorkersForThisMachine() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

// The shared fields are used under lock_, held through the std::unique_lock
// the condition variable needs; the analysis does not follow std::unique_lock.
void ThumbnailQueue::Work() NO_THREAD_SAFETY_ANALYSIS {
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this]() NO_THREAD_SAFETY_ANALYSIS {
                // With ahead_ 3 and taken_ 5, workers may start stills 5, 6 and 7; at next_ 8 they
                // sleep until Take moves taken_.
                return stop_ || next_ >= stills_.size() || next_ < taken_ + ahead_;
            });
            // Stop wins over pending work, so the destructor's join does not wait for the
            // remaining stills.
            if (stop_ || next_ >= stills_.size()) return;
            index = next_++;
        }
        Made made;
        // An empty path still gets a result (ok false, error empty), so Take for that index does
        // not wait forever.
        if (!stills_[index].Empty())
            made.ok = MakeThumbnail(stills_[index], maxWidth_, maxHeight_, &made.thumbnail, &made.error);
        {
            std::lock_guard<std::mutex> hold(lock_);
            made_.emplace(index, std::move(made));
        }
        changed_.notify_all();
    }
}

// Under lock_ through std::unique_lock, as in Work.
bool ThumbnailQueue::Take(size_t index, Thumbnail* out, std::string* error) NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> hold(lock_);
    if (index >= stills_.size()) {
        error->clear();
        return false;
    }
    // Stills passed over are not waited for: the workers may go on to this one.
    made_.erase(made_.begin(), made_.lower_bound(index));
    if (index > taken_) {
        taken_ = index;
        changed_.notify_all();
    }
    changed_.wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS { return made_.count(index) > 0; });
    Made made = std::move(made_[index]);
    made_.erase(index);
    // Moving taken_ past `index` lets the workers start one more still.
    taken_ = std::max(taken_, index + 1);
    hold.unlock();
    changed_.notify_all();
    *out = std::move(made.thumbnail);
    *error = std::move(made.error);
    return made.ok;
}

}  // namespace report
