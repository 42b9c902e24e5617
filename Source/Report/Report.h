// Making a session's inspection report: the PDF and the CSV of its
// observations, written beside its media in the storage folder (or where the
// caller says). Both files are written under hidden temporary names and
// renamed into place only when complete, so a stopped, failed or crashed
// report never leaves a partial file under a final name, and an earlier
// report stays until the new one replaces it.
//
// The Studio runs it on a worker (ReportJob); orvex-report calls it directly.
//
// Threads: any; no shared state (the fonts are registered once per process).
#pragma once

#include <functional>
#include <string>

#include "Base/Path.h"

namespace report {

struct ReportRequest {
    Path storage;         // the storage folder holding the session
    std::string session;  // its exact name
    Path pdf;             // empty: "<Session> report.pdf" in the storage folder
    Path csv;             // empty: "<Session> observations.csv" in the storage folder
    Path resourceFolder;  // where Roboto-Regular.ttf and Roboto-Bold.ttf are; empty: system fonts only
};

struct ReportResult {
    enum class Status { Ok, Failed, Cancelled };
    Status status = Status::Failed;
    std::string error;  // one line for the user when Failed
    Path pdf;
    Path csv;
    int observations = 0;
    int unreadableNotes = 0;
    int pages = 0;
};

// fraction 0..1 as the work goes on; false stops it (the result is then Cancelled).
using ReportProgress = std::function<bool(double fraction)>;

ReportResult MakeReport(const ReportRequest& request, const ReportProgress& progress = nullptr);

// The user's message for a finished report ("Report saved: <pdf> and <csv>").
std::string ReportResultText(const ReportResult& result);

}  // namespace report
