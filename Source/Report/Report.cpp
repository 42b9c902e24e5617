/*
 * Builds a session's report: gathers its data, draws the PDF into a temporary file, writes the
 * observations CSV into a second one, and only then renames both over their final names. Progress
 * is split into shares: gathering runs from 0 to 0.10 and drawing from 0.10 to 0.97, followed by
 * 0.99 and 1.0. TemporaryFile deletes its file when it goes out of scope unless MoveTo succeeded,
 * so every early return removes the files not yet renamed. ReportResultText turns the outcome into
 * a one-line message.
 */
#include "Report/Report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Base/FileServices.h"
#include "Base/Log.h"
#include "Report/ObservationsCsv.h"
#include "Report/PdfReport.h"
#include "Report/ReportData.h"
#include "Report/ReportFiles.h"

namespace report {

namespace {

// Shares of the whole: measuring the recordings, drawing the pages (the
// thumbnails are most of it), then the CSV and the renames.
constexpr double kGatherShare = 0.10;
// Gathering ends at 0.10 and drawing at 0.10 + 0.87 = 0.97, which leaves the CSV and renames to
// report 0.99 and then 1.0.
constexpr double kPdfShare = 0.87;

std::string NowText() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

std::string FolderOf(const Path& path) {
    // Takes the text before the separator that precedes the name; a path whose name starts at 0
    // gives ".".
    return path.NameStart() > 0 ? path.Text().substr(0, path.NameStart() - 1) : std::string(".");
}

// A file opened for writing under a temporary name; removed unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(Path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (file_) std::fclose(file_);
        if (!kept_) platform::DeleteFile(path_);
    }
    bool Open() {
        file_ = std::fopen(path_.CStr(), "wb");
        return file_ != nullptr;
    }
    std::FILE* File() const { return file_; }
    // Flushes it to the disk; false (errno set) on a write error.
    bool Close() {
        // fsync follows fflush so the data is on the disk before any rename.
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
        // fclose may change errno, so the error from the flush or fsync is kept and restored if
        // fclose leaves errno at 0.
        const int e = errno;
        // fclose runs even after an earlier failure so the stream is always released.
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (!ok && errno == 0) errno = e;
        return ok;
    }
    // Renames it over `destination`.
    bool MoveTo(const Path& destination) {
        if (std::rename(path_.CStr(), destination.CStr()) != 0) return false;
        kept_ = true;
        return true;
    }
    const Path& Where() const { return path_; }

private:
    Path path_;
    std::FILE* file_ = nullptr;
    bool kept_ = false;
};

std::string WriteError(const Path& path, int error) {
    return "The report could not be written to " + FolderOf(path) + ": " + std::strerror(error) + ".";
}

}  // namespace

ReportResult MakeReport(const ReportRequest& request, const ReportProgress& progress) {
    ReportResult result;
    // Empty paths in the request default to the storage folder and the session's report names.
    result.pdf = request.pdf.Empty() ? Join(request.storage, ReportPdfName(request.session)) : request.pdf;
    result.csv = request.csv.Empty() ? Join(request.storage, ObservationsCsvName(request.session)) : request.csv;
    auto fail = [&](std::string error) {
        LOGF(LOG_ERROR, LOG_SRC_SESSION, "MakeReport | %s", error.c_str());
        result.status = ReportResult::Status::Failed;
        result.error = std::move(error);
        return result;
    };
    auto cancelled = [&] {
        LOGF(LOG_INFO, LOG_SRC_SESSION, "MakeReport | report of \"%s\" stopped", request.session.c_str());
        result.status = ReportResult::Status::Cancelled;
        return result;
    };
    LOGF(LOG_INFO, LOG_SRC_SESSION, "MakeReport | \"%s\" in %s", request.session.c_str(), request.storage.CStr());
    if (!request.resourceFolder.Empty()) RegisterReportFonts(request.resourceFolder);

    ReportData data;
    std::string error;
    // Gathering reports 0..1, scaled here to 0..0.10; without a progress callback the work is
    // never stopped.
    const GatherResult gathered = GatherReport(request.storage, request.session, &data, &error, [&](double f) {
        return !progress || progress(f * kGatherShare);
    });
    if (gathered == GatherResult::Cancelled) return cancelled();
    if (gathered == GatherResult::Failed) return fail(error);
    result.observations = static_cast<int>(data.observations.size());
    result.unreadableNotes = static_cast<int>(data.unreadable.size());
    // Also lets the caller stop the work between gathering and drawing.
    if (progress && !progress(kGatherShare)) return cancelled();

    // The PDF is drawn and closed before the CSV is started, and neither is renamed until both are
    // complete.
    TemporaryFile pdf(ReportTemporaryPath(result.pdf));
    if (!pdf.Open()) return fail(WriteError(result.pdf, errno));
    PdfOptions options;
    options.madeAt = NowText();
    // Drawing progress f maps to 0.10 + f × 0.87; for example, f = 0.5 gives 0.535.
    const PdfResult drawn = WritePdfReport(
        data, options, pdf.File(), [&](double f) { return !progress || progress(kGatherShare + f * kPdfShare); },
        &result.pages, &error);
    if (drawn == PdfResult::Cancelled) return cancelled();
    if (drawn == PdfResult::Failed) return fail("The report of \"" + request.session + "\" could not be made: " + error + ".");
    if (!pdf.Close()) return fail(WriteError(result.pdf, errno));

    TemporaryFile csv(ReportTemporaryPath(result.csv));
    if (!csv.Open()) return fail(WriteError(result.csv, errno));
    const std::string text = ObservationsCsv(data);
    if (std::fwrite(text.data(), 1, text.size(), csv.File()) != text.size() || !csv.Close())
        return fail(WriteError(result.csv, errno));
    // Stopping here still deletes both temporary files, because neither has been moved yet.
    if (progress && !progress(0.99)) return cancelled();

    // If this rename succeeds and the CSV rename fails, the new PDF stays in place and only the
    // CSV temporary file is removed.
    if (!pdf.MoveTo(result.pdf)) return fail(WriteError(result.pdf, errno));
    if (!csv.MoveTo(result.csv)) return fail(WriteError(result.csv, errno));
    // The answer is ignored because both files are already in place.
    if (progress) progress(1.0);
    result.status = ReportResult::Status::Ok;
    LOGF(LOG_INFO, LOG_SRC_SESSION, "MakeReport | %s (%d pages, %d observations, %d unreadable notes) and %s",
         result.pdf.CStr(), result.pages, result.observations, result.unreadableNotes, result.csv.CStr());
    return result;
}

std::string ReportResultText(const ReportResult& result) {
    switch (result.status) {
        case ReportResult::Status::Ok: {
            std::string text = "Report saved: " + result.pdf.Text() + " and " + result.csv.Text();
            if (result.unreadableNotes > 0)
                text += " (" + std::to_string(result.unreadableNotes) +
                        (result.unreadableNotes == 1 ? " note could" : " notes could") + " not be read)";
            return text;
        }
        case ReportResult::Status::Cancelled: return "Report stopped";
        case ReportResult::Status::Failed: break;
    }
    // For Failed this is the message stored by the fail lambda in MakeReport.
    return result.error;
}

}  // namespace report
