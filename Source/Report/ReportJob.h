// A report made off the UI thread: the Studio's "Create Report" starts one,
// draws its progress bar from Read() every frame, may stop it, and shows the
// result's text in an alert when it has finished.
//
// Threads: Start, Cancel and Read are called by the UI thread and never
// wait for the worker (Read takes one short-held lock). The worker is a
// detached thread ("orvex-report") that shares only the record below with
// the job; a job destroyed while its worker runs asks it to stop, and the
// worker finishes on its own, holding the record until it ends.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Base/ThreadSafety.h"
#include "Report/Report.h"

namespace report {

class ReportJob {
public:
    struct State {
        bool running = false;   // started and not yet finished
        bool finished = false;  // the result is there (set once per Start)
        double progress = 0;    // 0..1
        ReportResult result;
    };

    ReportJob();
    ~ReportJob();
    ReportJob(const ReportJob&) = delete;
    ReportJob& operator=(const ReportJob&) = delete;

    // Starts the worker; false (nothing started) while one is still running.
    bool Start(ReportRequest request);
    // Asks the running worker to stop at its next step; it then finishes
    // with a Cancelled result.
    void Cancel();
    State Read() const;

private:
    struct Shared {
        std::atomic<bool> cancel{false};
        mutable std::mutex lock;
        State state GUARDED_BY(lock);
    };
    std::shared_ptr<Shared> shared_;  // replaced by each Start; the worker holds its own
};

}  // namespace report
