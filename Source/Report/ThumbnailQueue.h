// Thumbnails made ahead of the page that shows them: the stills of a report
// are decoded on a few worker threads while the pages are laid out, in the
// order the pages need them and at most a bounded number ahead, so a report
// of hundreds of stills uses every core and the memory of a few pages.
//
// Threads: the owner (the report's thread) calls Take; the workers
// ("orvex-thumbs") make thumbnails. Everything they share is under lock_.
// The destructor stops the workers and joins them; it runs on the report's
// thread, never on the UI thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Path.h"
#include "Base/ThreadSafety.h"
#include "Report/Thumbnail.h"

namespace report {

class ThumbnailQueue {
public:
    // An empty path has no still (Take answers false with an empty error).
    ThumbnailQueue(std::vector<Path> stills, int maxWidth, int maxHeight, int workers, size_t ahead);
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // The thumbnail of stills[index], waiting until it is made. Indexes are
    // taken in increasing order; each once.
    bool Take(size_t index, Thumbnail* out, std::string* error);

    // Workers for this machine: one per core, at most four.
    static int WorkersForThisMachine();

private:
    struct Made {
        bool ok = false;
        Thumbnail thumbnail;
        std::string error;
    };
    void Work();

    const std::vector<Path> stills_;
    const int maxWidth_;
    const int maxHeight_;
    const size_t ahead_;
    std::mutex lock_;
    std::condition_variable changed_;
    size_t next_ GUARDED_BY(lock_) = 0;   // the next still a worker starts
    size_t taken_ GUARDED_BY(lock_) = 0;  // stills before this one have been taken
    std::map<size_t, Made> made_ GUARDED_BY(lock_);
    bool stop_ GUARDED_BY(lock_) = false;
    std::vector<std::thread> workers_;  // owner's thread only
};

}  // namespace report
