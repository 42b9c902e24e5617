/*
 * Exporting copies files on a detached thread. StartCopy measures every source, refuses the whole
 * export if one is being recorded, and hands the jobs to RunCopyLoop, which copies each file to a
 * hidden temporary beside its destination and renames it into place. Progress goes through a
 * CopyProgressRoutine; ExportProgress holds one snapshot under its mutex, tagged with the id from
 * Begin so reports from an older export are ignored, and RequestStop makes the next report stop
 * the copy.
 */
#include "Session/Export.h"

#include <cstdio>
#include <memory>

#include "Base/Log.h"
#include "Base/Thread.h"
#include "Base/FileServices.h"
#include "Video/AV/RecordingFiles.h"

namespace {

// 0x40000000 is 1 GiB; files of at least this size are copied with the `large` flag.
constexpr uint64_t kLargeFile_bytes = 0x40000000ULL;

struct CopyJob {
    Path source;
    Path destination;
    uint64_t size = 0;
    bool large = false;
};

// Owned by the copy thread from its start; released when it ends.
struct CopyTask {
    std::vector<CopyJob> jobs;
    CopyProgressRoutine routine;
    // Sum of all job sizes, so the progress reads as one bar across files.
    int64_t total = 0;
};

void LogCopyFailure(const Path& from, const Path& to) {
    LOGF(LOG_ERROR, LOG_SRC_PLATFORM, "Platform_Linux - Could not copy from %s to %s", from.CStr(),
             to.CStr());
}

void RunCopyLoop(CopyTask& task) {
    int64_t done = 0;
    for (const CopyJob& job : task.jobs) {
        const Path temporary = ExportTemporaryPath(job.destination);
        const int64_t before = done;
        // The report that a file is complete waits until it has its final name.
        auto onProgress = [&](uint64_t /*totalBytes*/, uint64_t copied) {
            // The full size of a file is reported only after its rename, so a report of `done`
            // never covers a file without its final name.
            if (copied >= job.size) return platform::CopyProgress::Continue;
            // Progress is cumulative: with 200 bytes of earlier files done and 50 copied of this
            // one, 250 is reported.
            const bool goOn = task.routine(task.total, before + static_cast<int64_t>(copied), true);
            return goOn ? platform::CopyProgress::Continue : platform::CopyProgress::Stop;
        };
        bool ok = platform::CopyFileWithProgress(job.source, temporary, job.large, onProgress);
        if (ok && std::rename(temporary.CStr(), job.destination.CStr()) != 0) ok = false;
        if (ok) task.routine(task.total, before + static_cast<int64_t>(job.size), true);
        // The first failure ends the export: the rest of the jobs are not copied and the routine
        // gets ok false with the bytes done so far.
        if (!ok) {
            platform::DeleteFile(temporary);  // usually gone already; never leave it behind
            LogCopyFailure(job.source, job.destination);
            task.routine(task.total, done, false);
            return;
        }
        done += static_cast<int64_t>(job.size);
    }
}

}  // namespace

// "/x/a.mp4" gives "/x/.a.mp4.orvex-part": the same folder, so the rename stays on one file
// system.
Path ExportTemporaryPath(const Path& destination) {
    const std::string& text = destination.Text();
    Path temporary(text.substr(0, destination.NameStart()));
    temporary.Append("." + std::string(destination.Name()) + ".orvex-part");
    return temporary;
}

std::vector<std::string> DropFilesBeingRecorded(std::vector<Path>* sources, std::vector<Path>* destinations) {
    std::vector<std::string> dropped;
    // i moves on only for a kept file; both vectors are erased at the same index so the pairs stay
    // aligned.
    for (size_t i = 0; i < sources->size();) {
        if (!AV::IsRecordingFile((*sources)[i].Text())) {
            ++i;
            continue;
        }
        LOGF(LOG_WARN, LOG_SRC_SESSION, "Export | %s is being recorded: not exported", (*sources)[i].CStr());
        dropped.emplace_back((*sources)[i].Name());
        sources->erase(sources->begin() + static_cast<std::ptrdiff_t>(i));
        if (i < destinations->size()) destinations->erase(destinations->begin() + static_cast<std::ptrdiff_t>(i));
    }
    return dropped;
}

std::string NotExportedMessage(const std::vector<std::string>& names) {
    if (names.size() == 1)
        return names[0] + " is being recorded and was not exported. Export it once the recording has stopped.";
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return std::to_string(names.size()) + " files are being recorded and were not exported (" + list +
           "). Export them once the recordings have stopped.";
}

ExportPairs SessionExportPairs(const Path& storageFolder, const std::string& session,
                               const std::vector<MediaEntry>& media, const std::vector<std::string>& reportFiles,
                               const Path& destination) {
    ExportPairs pairs;
    auto add = [&](const std::string& name) {
        const Path source = Join(storageFolder, name);
        // A missing file is left out of both lists rather than failing the export.
        if (!platform::GetFileInfo(source, nullptr)) return;  // a report not made yet
        pairs.sources.push_back(source);
        pairs.destinations.push_back(Join(destination, name));
    };
    for (const MediaEntry& entry : media) add(MediaFileName(session, entry));
    for (const std::string& name : reportFiles) add(name);
    return pairs;
}

bool StartCopy(std::vector<Path> sources, std::vector<Path> destinations, CopyProgressRoutine routine) {
    if (sources.size() != destinations.size()) return false;
    auto task = std::make_unique<CopyTask>();
    for (size_t i = 0; i < sources.size(); ++i) {
        // One recording file refuses everything; DropFilesBeingRecorded removes such files
        // beforehand.
        if (AV::IsRecordingFile(sources[i].Text())) {
            LOGF(LOG_ERROR, LOG_SRC_SESSION, "StartCopy | %s is being recorded: the export is refused",
                 sources[i].CStr());
            return false;
        }
        CopyJob job;
        // A source whose size cannot be read fails the call before any thread starts.
        if (!platform::FileSize(sources[i], &job.size)) return false;
        job.large = job.size >= kLargeFile_bytes;
        job.source = std::move(sources[i]);
        job.destination = std::move(destinations[i]);
        task->total += static_cast<int64_t>(job.size);
        task->jobs.push_back(std::move(job));
    }
    task->routine = std::move(routine);

    base::StartDetachedThread("orvex-export",
                              [task = std::shared_ptr<CopyTask>(std::move(task))] { RunCopyLoop(*task); });
    return true;
}

uint64_t ExportProgress::Begin() {
    std::lock_guard<std::mutex> hold(lock_);
    // Each Begin clears the earlier snapshot and stop request and gives a new id.
    state_ = Snapshot{};
    // Status is 1 until the first report; each report then sets 2 when ok and -1 on failure.
    state_.status = 1;
    state_.id = nextId_++;
    return state_.id;
}

void ExportProgress::RequestStop() {
    std::lock_guard<std::mutex> hold(lock_);
    state_.stopRequested = true;
}

ExportProgress::Snapshot ExportProgress::Read() const {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

bool ExportProgress::Report(uint64_t id, int64_t total, int64_t done, bool ok) {
    std::lock_guard<std::mutex> hold(lock_);
    // A report from an export replaced by a later Begin changes nothing and returns false, so that
    // copy stops.
    if (id != state_.id) return false;
    state_.total = total;
    state_.done = done;
    state_.status = ok ? 2 : -1;
    return !state_.stopRequested;
}

CopyProgressRoutine ExportProgress::RoutineFor(uint64_t id) {
    // The routine points at this object, which must outlive the copy thread; TheExportProgress is
    // a static that does.
    return [this, id](int64_t total, int64_t done, bool ok) { return Report(id, total, done, ok); };
}

ExportProgress& TheExportProgress() {
    static ExportProgress progress;
    return progress;
}

// Decimal units, truncated and strictly above each step: 1,500,000 gives 1 MB, exactly 1000 gives
// 1000 Bytes.
std::pair<int64_t, const char*> SizeWithUnit(int64_t total) {
    if (total > 1000000000) return {total / 1000000000, "GB"};
    if (total > 1000000) return {total / 1000000, "MB"};
    if (total > 1000) return {total / 1000, "KB"};
    return {total, "Bytes"};
}
