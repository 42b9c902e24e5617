// The inspection report as a PDF: A4 pages of vector text (cairo and pango,
// the Roboto fonts), in the program's colours. Page 1 carries the job
// details, the date, the cameras and the length inspected, then a strip
// along the pipe with a mark per observation; the table of observations
// follows in distance order, each with its still as a thumbnail, then the
// notes that could not be read and the recordings. Every page has the
// program's band on top and its name, version and the page number below.
//
// The pages are laid out twice: once to count them (for "Page 2 of 9"),
// once to draw. Thumbnails are made while their row is drawn, so memory
// stays that of one page.
//
// Threads: any; pango and cairo objects are made and used by the caller's
// thread only.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "Base/Path.h"
#include "Report/ReportData.h"

namespace report {

// Thumbnail size in pixels (the box on the page is 96 x 72 pt, about 240 dpi).
constexpr int kThumbnailWidth_px = 320;
constexpr int kThumbnailHeight_px = 240;

// Adds the report fonts (Roboto-Regular.ttf, Roboto-Bold.ttf) found in the
// resource folder to the fonts pango may use; the installed system fonts are
// used as well. Once per process; later calls do nothing.
void RegisterReportFonts(const Path& resourceFolder);

enum class PdfResult { Ok, Failed, Cancelled };

struct PdfOptions {
    std::string madeAt;  // "2026-03-05 14:07", printed in the footer
};

// Writes the report to `out` (an open file written from its start). `progress`
// gets 0..1 as the pages are drawn and stops the work when it answers false.
// Failed: `error` says why (a write error is left to the caller, who checks
// the file).
PdfResult WritePdfReport(const ReportData& data, const PdfOptions& options, std::FILE* out,
                         const std::function<bool(double)>& progress, int* pageCount, std::string* error);

}  // namespace report
