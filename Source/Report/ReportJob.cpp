/*
 * Runs MakeReport on a detached worker and publishes its progress and result through a record
 * shared under a mutex, with an atomic flag for cancelling.
 */
#include "Report/ReportJob.h"

#include <utility>

#include "Base/Thread.h"

namespace report {

ReportJob::ReportJob() : shared_(std::make_shared<Shared>()) {}

ReportJob::~ReportJob() { Cancel(); }

bool ReportJob::Start(ReportRequest request) {
    if (Read().running) return false;
    // Each Start gets a fresh record, marked running before it is published, so Read sees running
    // at once and an earlier worker's record is never reused.
    auto shared = std::make_shared<Shared>();
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->state.running = true;
    }
    shared_ = shared;
    // The worker captures its own shared_ptr, so the record outlives a destroyed job until the
    // worker ends.
    base::StartDetachedThread("orvex-report", [shared, request = std::move(request)] {
        ReportResult result = MakeReport(request, [&shared](double fraction) {
            std::lock_guard<std::mutex> hold(shared->lock);
            // Progress only ever rises, so the bar never steps back.
            if (fraction > shared->state.progress) shared->state.progress = fraction;
            return !shared->cancel.load();
        });
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->state.result = std::move(result);
        shared->state.running = false;
        shared->state.finished = true;
    });
    return true;
}

void ReportJob::Cancel() { shared_->cancel.store(true); }

// Returns a copy taken under the lock, so the UI reads a consistent state without holding the
// lock.
ReportJob::State ReportJob::Read() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->state;
}

}  // namespace report
