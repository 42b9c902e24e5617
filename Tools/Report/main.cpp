// orvex-report: makes the inspection report (PDF and CSV) of one session in a
// storage folder, without a camera or a display; the same code as the
// Studio's "Create Report". Exit codes: 0 report written, 1 no report (a
// missing or damaged session, a folder that cannot be written), 2 wrong use.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "Base/FileServices.h"
#include "Base/Log.h"
#include "Base/Version.h"
#include "Report/Report.h"
#include "Report/ReportFiles.h"

namespace {

const char kUsage[] =
    "Usage: orvex-report --storage DIR --session NAME [--out FILE.pdf] [--csv FILE.csv]\n"
    "\n"
    "Makes the inspection report of the session NAME in the storage folder DIR:\n"
    "a PDF (job details, the observations with their stills, the recordings)\n"
    "and a CSV of the observations.\n"
    "\n"
    "  --storage DIR    the storage folder holding the session's files\n"
    "  --session NAME   the session's exact name\n"
    "  --out FILE.pdf   where the PDF goes (default: \"NAME report.pdf\" in DIR)\n"
    "  --csv FILE.csv   where the CSV goes (default: \"NAME observations.csv\"\n"
    "                   beside the PDF)\n"
    "  --verbose        log what is done on stderr\n"
    "  --help           this text\n"
    "  --version        the program's version\n";

// The resource folder of an installed tree (<bin>/../share/orvex-studio) or
// of a build tree (<bin>/Data): the report's fonts are there.
Path ResourceFolder() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return Path();
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    platform::FileInfo info;
    const Path installed(dir + "/../share/orvex-studio");
    if (platform::GetFileInfo(installed, &info) && info.isDirectory) return installed;
    return Path(dir + "/Data");
}

int Usage(const char* problem) {
    std::fprintf(stderr, "orvex-report: %s\n\n%s", problem, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    report::ReportRequest request;
    bool haveStorage = false;
    bool haveSession = false;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("orvex-report (%s) ", AppName);
            std::printf(AppVersionFormat, AppVersion, AppBuild);
            std::printf("\n");
            return 0;
        }
        if (option == "--verbose") {
            verbose = true;
            continue;
        }
        if (option != "--storage" && option != "--session" && option != "--out" && option != "--csv")
            return Usage(("unknown option " + option).c_str());
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage((option + " needs a value").c_str());
        const char* value = argv[++i];
        if (option == "--storage") {
            request.storage = Path(value);
            haveStorage = true;
        } else if (option == "--session") {
            request.session = value;
            haveSession = true;
        } else if (option == "--out") {
            request.pdf = Path(value);
        } else {
            request.csv = Path(value);
        }
    }
    if (!haveStorage || !haveSession) return Usage("--storage and --session are needed");

    LogUseProcessMutex();
    LogSetLevel(verbose ? LOG_DEBUG : LOG_FATAL);  // the outcome is told below, in plain words
    // A still FFmpeg cannot decode shows as "Still unreadable" in the report;
    // its decoder's own complaints are for --verbose.
    av_log_set_level(verbose ? AV_LOG_WARNING : AV_LOG_QUIET);
    if (request.pdf.Empty()) request.pdf = Join(request.storage, report::ReportPdfName(request.session));
    if (request.csv.Empty()) {
        const std::string& pdf = request.pdf.Text();
        request.csv = Join(Path(pdf.substr(0, request.pdf.NameStart())), report::ObservationsCsvName(request.session));
    }
    request.resourceFolder = ResourceFolder();

    const report::ReportResult result = report::MakeReport(request);
    if (result.status != report::ReportResult::Status::Ok) {
        std::fprintf(stderr, "orvex-report: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("%s\n", result.pdf.CStr());
    std::printf("%s\n", result.csv.CStr());
    std::fprintf(stderr, "orvex-report: %d observation%s, %d page%s\n", result.observations,
                 result.observations == 1 ? "" : "s", result.pages, result.pages == 1 ? "" : "s");
    if (result.unreadableNotes > 0)
        std::fprintf(stderr, "orvex-report: %d note%s could not be read; the report lists %s\n", result.unreadableNotes,
                     result.unreadableNotes == 1 ? "" : "s", result.unreadableNotes == 1 ? "it" : "them");
    return 0;
}
