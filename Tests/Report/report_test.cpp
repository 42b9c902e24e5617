// The inspection report of a session as a crew leaves it: real stills from
// the simulator's encoder, a real recording of its live video, a job note,
// observations written out of distance order, one note edited into
// something unreadable. The PDF is read back with pdftotext, the CSV with the
// program's CSV reader; the pages are saved as PNGs for a person to look at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/FileServices.h"
#include "Report/ObservationsCsv.h"
#include "Report/Report.h"
#include "Report/ReportData.h"
#include "Report/ReportFiles.h"
#include "Report/ReportJob.h"
#include "Report/Thumbnail.h"
#include "Session/Csv.h"
#include "Session/Export.h"
#include "Session/Library.h"
#include "Session/SessionFile.h"
#include "Support/ChildProcess.h"
#include "Support/FieldSession.h"
#include "Support/FileText.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testfiles::ReadText;
using testfiles::WriteText;
using testsupport::Entry;

// Used as the prefix of every file name in the session; the failure test looks up "hauptstraße-7"
// with a lower-case h and expects no match, so session lookup is case-sensitive.
const std::string kSession = "Hauptstraße-7";
// Every still, note and the video carry this camera id; the PDF is expected to show it as "Camera
// Id 1A2B" and the CSV's camera_id column as "1A2B".
constexpr uint32_t kCamera = 0x1A2B;

// pdftotext's reading of a PDF (layout kept, pages separated by form feeds).
std::string PdfText(const std::string& pdf, const TempFolder& scratch) {
    // The same scratch file is overwritten on each call, so only the latest PDF's text is kept.
    const std::string out = scratch.File("pdf.txt");
    const std::string command = "pdftotext -layout -enc UTF-8 '" + pdf + "' '" + out + "' 2>/dev/null";
    // Any pdftotext failure gives an empty string, which callers treat as an unreadable report.
    if (std::system(command.c_str()) != 0) return std::string();
    return ReadText(out);
}

// The build tree's Data folder, not an installed one; only Make passes it, the other tests leave
// resourceFolder unset.
Path ResourceFolder() { return Path(std::string(ORVEX_BUILD_DIR) + "/Data"); }

// One observation of the fixture, written by MakeSession as a still plus an observation note at
// time_us.
struct FixtureObservation {
    const char* code;
    const char* description;
    double distance_mm;  // < 0: no distance
    int64_t time_us;
    const char* remark;
};

// Out of distance order on purpose; the report orders them by distance.
const FixtureObservation kObservations[] = {
    {"RTI", "Root intrusion", 30500, 40'000'000, "Fine roots at the joint,\nleft side; 根 🌱"},
    {"CRK", "Crack", 2250, 10'000'000, ""},
    {"REM", "Water level rises here", -1, 50'000'000, "No distance: the crawler lost its count"},
    {"JDS", "Joint displaced", 12300, 20'000'000, "=1+1 would be a formula"},
};
// Descriptions in the order the PDF must list them: by distance ascending (2250, 12300, 30500 mm),
// then the observation without a distance last.
const char* const kOrder[] = {"Crack", "Joint displaced", "Root intrusion", "Water level rises here"};

class ReportTest : public ::testing::Test {
protected:
    // One recording is shared by every test; if it fails, recorded_ stays false and each
    // MakeSession fails its first assertion instead of the suite crashing.
    static void SetUpTestSuite() {
        // One recording of the simulator's live video for the whole suite.
        recording_ = new TempFolder;
        recorded_ = testsupport::RecordFromSimulator("127.0.83.1", recording_->File("r.mkv"), 1.5);
    }
    // Deletes the shared recording's folder once all tests of the suite have run.
    static void TearDownTestSuite() {
        delete recording_;
        recording_ = nullptr;
    }

    // Each test starts from a fresh storage folder holding one complete session.
    void SetUp() override { MakeSession(dir.AsPath()); }

    // Fills `storage` with a job note, four observation notes each with its own still, one note a
    // person edited into something unreadable, a copy of the shared recording, and an empty
    // session data file.
    void MakeSession(const Path& storage) {
        ASSERT_TRUE(recorded_) << "no recording from the simulator";
        const JobDetails job = testsupport::SampleJob();
        std::string error;
        ASSERT_TRUE(WriteJobNote(storage, kSession, job, &error)) << error;

        // Each still gets its own seed, 1 to 4 in fixture order.
        uint32_t seed = 1;
        for (const FixtureObservation& f : kObservations) {
            Observation o;
            o.code = f.code;
            o.description = f.description;
            // A negative fixture distance leaves o.distance as constructed, so the report and CSV
            // show no distance for that observation.
            if (f.distance_mm >= 0) {
                o.distance.axisCount = 1;
                o.distance.value[0] = f.distance_mm;
                o.distance.unit = "mm";
            }
            // Shared by all four observations; the PDF is expected to say "3 to 5" and each CSV
            // row to hold 3 and 5.
            o.clockFrom = 3;
            o.clockTo = 5;
            o.extent = "20%";
            o.camera = "PRIMARY";
            o.remark = f.remark;
            // The still is written at the observation's own time; its file name ends up in the
            // CSV's still column, which the CSV test rebuilds from the session time.
            o.still = testsupport::WriteStill(storage, kSession, Entry(MediaType::Image, f.time_us, kCamera, 0), 640,
                                              480, seed++);
            ASSERT_FALSE(o.still.empty());
            MediaEntry written;
            // The note uses the same time and camera as its still, differing only in media type.
            ASSERT_TRUE(WriteObservationNote(storage, kSession, Entry(MediaType::Note, f.time_us, kCamera, 0), o,
                                             &written, &error))
                << error;
        }
        // A hand-made observation note with clock position 13, outside 1 to 12; the report must
        // count it as one unreadable note, name this file and give the allowed range, and leave it
        // out of the observations.
        WriteText(Join(storage, kSession + "-00.00.45.000-N-6699-0.txt").Text(), "Kind: Observation\nClock from: 13\n");
        // The recording is filed as a video at 5 s, so the PDF lists "Recordings (1)".
        fs::copy_file(recording_->File("r.mkv"),
                      Join(storage, MediaFileName(kSession, Entry(MediaType::Video, 5'000'000, kCamera, 0))).Text());
        // An empty session data file; the failure and tool tests overwrite this file to make it
        // damaged.
        SessionData history;
        ASSERT_TRUE(SaveSessionData(storage, kSession, history));
    }

    // With request.pdf unset the report goes to "<session> report.pdf" and the CSV to "<session>
    // observations.csv" inside `storage`, as the first test checks.
    report::ReportResult Make(const Path& storage) {
        report::ReportRequest request;
        request.storage = storage;
        request.session = kSession;
        request.resourceFolder = ResourceFolder();
        return report::MakeReport(request);
    }

    // Fresh per test: dir holds the session, scratch holds pdftotext and tool output.
    TempFolder dir;
    TempFolder scratch;
    static TempFolder* recording_;
    static bool recorded_;
};
TempFolder* ReportTest::recording_ = nullptr;
bool ReportTest::recorded_ = false;

TEST_F(ReportTest, PdfHasTheJobAndTheObservationsInDistanceOrder) {
    const report::ReportResult result = Make(dir.AsPath());
    ASSERT_EQ(result.status, report::ReportResult::Status::Ok) << result.error;
    EXPECT_EQ(result.pdf.Text(), dir.File(kSession + " report.pdf"));
    EXPECT_EQ(result.csv.Text(), dir.File(kSession + " observations.csv"));
    // Four observations: the unreadable note is counted separately and not as an observation.
    EXPECT_EQ(result.observations, 4);
    EXPECT_EQ(result.unreadableNotes, 1);

    const std::string text = PdfText(result.pdf.Text(), scratch);
    ASSERT_FALSE(text.empty()) << "pdftotext could not read the report";
    for (const char* expected :
         {"Hauptstraße 12–20, Zürich", "SW-1043", "MH 12", "MH 13", "With flow", "Vitrified clay", "300 mm",
          "Łukasz Kowalski", "Dry weather", "2026-03-05", "Camera Id 1A2B", "30.50 m", "Fine roots at the joint",
          "Hauptstraße-7-00.00.45.000-N-6699-0.txt", "clock position from 1 to 12",
          "ORVEX Studio 1.0.13 (216)", "Page 1 of", "Recordings (1)", "3 to 5"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Each search starts one past the previous match, so a description found earlier in the text
    // than its predecessor fails the order check.
    size_t at = 0;
    for (const char* description : kOrder) {
        const size_t found = text.find(description, at);
        ASSERT_NE(found, std::string::npos) << description << " after position " << at << "\n" << text;
        at = found + 1;
    }
    // Length inspected: from the start of the pipe to the farthest observation.
    EXPECT_NE(text.find("LENGTH INSPECTED"), std::string::npos);
    // The farthest observation is at 30500 mm, which the report shows as 30.50 m.
    EXPECT_NE(text.find("30.50 m"), std::string::npos);
    // The stills are in as small JPEGs.
    const std::string pdf = ReadText(result.pdf.Text());
    // Counted in the raw PDF bytes: exactly four JPEG-encoded images, one per still.
    EXPECT_EQ(testfiles::CountOf(pdf, "/DCTDecode"), 4) << "one JPEG thumbnail per still";
    // A bound that full-size stills would exceed while thumbnails stay under it.
    EXPECT_LT(pdf.size(), 400u * 1024) << "thumbnails, not the stills";

    // For people to look at.
    const fs::path shots = fs::path(ORVEX_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    // pdftoppm writes one PNG per page at 60 dpi, named report-page followed by the page number.
    const std::string command =
        "pdftoppm -png -r 60 '" + result.pdf.Text() + "' '" + (shots / "report-page").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ReportTest, CsvParsesBackOneRowPerObservation) {
    const report::ReportResult result = Make(dir.AsPath());
    ASSERT_EQ(result.status, report::ReportResult::Status::Ok) << result.error;
    const std::string text = ReadText(result.csv.Text());
    // The CSV must not start with a byte-order mark.
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark";
    // The separator is guessed from the text, so the test holds whichever separator the writer
    // uses.
    const std::vector<CsvRecord> records = ReadCsv(text, GuessCsvSeparator(text));
    // One header row plus four observations; the unreadable note gives no row.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].fields,
              (std::vector<std::string>{"session", "no", "distance", "unit", "distance_2", "code", "description",
                                        "clock_from", "clock_to", "extent", "camera", "camera_id", "channel", "remark",
                                        "still", "session_time", "note_file"}));
    // Per observation: expected file line, distance in metres, code, description, remark, session
    // time. The CRK row shows 2250 mm written as 2.25; the formula-like remark gets a leading
    // apostrophe.
    const std::vector<std::vector<std::string>> rows = {
        {"2", "2.25", "CRK", "Crack", "", "00:00:10.000"},
        {"3", "12.30", "JDS", "Joint displaced", "'=1+1 would be a formula", "00:00:20.000"},
        {"4", "30.50", "RTI", "Root intrusion", "Fine roots at the joint,\nleft side; 根 🌱", "00:00:40.000"},
        {"5", "", "REM", "Water level rises here", "No distance: the crawler lost its count", "00:00:50.000"},
    };
    for (size_t i = 1; i < records.size(); ++i) {
        const std::vector<std::string>& f = records[i].fields;
        ASSERT_TRUE(records[i].error.empty()) << records[i].error;
        ASSERT_EQ(f.size(), 17u);
        EXPECT_EQ(records[i].line, std::stoul(rows[i - 1][0]) + (i == 4 ? 1 : 0)) << "a quoted line break counts";
        EXPECT_EQ(f[0], kSession);
        // Numbering is 1-based in distance order, not in the order the notes were written.
        EXPECT_EQ(f[1], std::to_string(i));
        EXPECT_EQ(f[2], rows[i - 1][1]);
        // The unit is "m" on every row, including REM whose distance is empty.
        EXPECT_EQ(f[3], "m");
        EXPECT_EQ(f[5], rows[i - 1][2]);
        EXPECT_EQ(f[6], rows[i - 1][3]);
        EXPECT_EQ(f[7], "3");
        EXPECT_EQ(f[8], "5");
        EXPECT_EQ(f[9], "20%");
        EXPECT_EQ(f[10], "PRIMARY");
        EXPECT_EQ(f[11], "1A2B");
        EXPECT_EQ(f[12], "PRIMARY");
        EXPECT_EQ(f[13], rows[i - 1][4]);
        // Rebuilds the still's name from the seconds of the session time: "00:00:10.000".substr(6,
        // 2) is "10", so 10'000'000 µs; this reading holds because every fixture time is under one
        // minute.
        EXPECT_EQ(f[14], MediaFileName(kSession, Entry(MediaType::Image, std::stoll(f[15].substr(6, 2)) * 1'000'000,
                                                       kCamera, 0)));
        EXPECT_EQ(f[15], rows[i - 1][5]);
        EXPECT_EQ(f[16], MediaFileName(kSession, Entry(MediaType::Note, std::stoll(f[15].substr(6, 2)) * 1'000'000,
                                                       kCamera, 0)));
    }
}

TEST_F(ReportTest, ReportFilesAreNeverTakenForMedia) {
    // Scanned before the report exists, to compare media counts afterwards.
    std::vector<Session> before = ScanLibrary(dir.AsPath());
    ASSERT_EQ(Make(dir.AsPath()).status, report::ReportResult::Status::Ok);
    std::vector<Session> after = ScanLibrary(dir.AsPath());
    // Still one session with the same media: neither report file is taken into the library.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].media.size(), before[0].media.size());

    // Session names that would make "<name> report.pdf" parse as a media name.
    for (const std::string session :
         {"Main St", "a-00.00.01.000-V-5-1", "x-00.00.01.000-P-5-", "x-00.00.01.000-V-5 ", "A-B-C-D-E", "-", "Job--1"}) {
        // Neither the final names nor their temporary names may parse as media names.
        for (const std::string& name : {report::ReportPdfName(session), report::ObservationsCsvName(session)}) {
            std::string parsedSession;
            MediaEntry entry;
            EXPECT_FALSE(ParseMediaFileName(name, &parsedSession, &entry)) << name;
            // The temporary file sits beside the final one; its name must start with '.' so it
            // stays hidden while being written.
            const Path temporary = report::ReportTemporaryPath(Path("/storage/" + name));
            EXPECT_FALSE(ParseMediaFileName(temporary.Name(), &parsedSession, &entry)) << temporary.Text();
            EXPECT_EQ(temporary.Name().front(), '.') << "hidden while written";
        }
    }
    EXPECT_EQ(report::ReportPdfName("Main St"), "Main St report.pdf");
    // Dashes in such a session name become underscores, so the report name no longer looks like a
    // media name.
    EXPECT_EQ(report::ReportPdfName("a-00.00.01.000-V-5-1"), "a_00.00.01.000_V_5_1 report.pdf");
}

TEST_F(ReportTest, ProgressRisesAndAStopLeavesTheEarlierReport) {
    report::ReportRequest request;
    request.storage = dir.AsPath();
    request.session = kSession;
    std::vector<double> seen;
    // Returning true lets the report go on after each progress step.
    ASSERT_EQ(report::MakeReport(request, [&](double f) {
                  seen.push_back(f);
                  return true;
              }).status,
              report::ReportResult::Status::Ok);
    // At least four steps, never falling, from at least 0 to exactly 1.0 at the end.
    ASSERT_GE(seen.size(), 4u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_GE(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    // The report just made, kept to check that stopped runs leave it untouched.
    const std::string earlier = ReadText(dir.File(kSession + " report.pdf"));

    // Stopped at each step in turn: no new or partial file, the earlier report kept.
    for (size_t stopAt = 0; stopAt + 1 < seen.size(); ++stopAt) {
        size_t calls = 0;
        // The callback returns true for the first stopAt calls and false on the next; with stopAt
        // 0 the very first call stops the run. The last step is never the one stopped at.
        const report::ReportResult stopped = report::MakeReport(request, [&](double) { return calls++ < stopAt; });
        EXPECT_EQ(stopped.status, report::ReportResult::Status::Cancelled) << stopAt;
        EXPECT_EQ(ReadText(dir.File(kSession + " report.pdf")), earlier) << stopAt;
        // No partially written file, whose name would contain "orvexpart", may be left in the
        // folder.
        for (const std::string& name : platform::ListFolder(dir.AsPath()))
            EXPECT_EQ(name.find("orvexpart"), std::string::npos) << name << " left behind";
    }
}

TEST_F(ReportTest, FailuresAreClearTexts) {
    // Every failure must be logged with the same text after "MakeReport | ".
    testsupport::LogCapture log;
    // A damaged data file is read, not moved aside or rewritten.
    TempFolder damaged;
    // A second full session whose data file is then replaced with text that is not a data file.
    MakeSession(damaged.AsPath());
    const Path data = SessionDataPath(damaged.AsPath(), kSession);
    WriteText(data.Text(), "not a data file");
    // A folder the report cannot be written to.
    TempFolder locked;
    MakeSession(locked.AsPath());
    // Read and execute only, so the report cannot be created in this folder.
    ASSERT_EQ(chmod(locked.Dir().c_str(), 0555), 0);
    // When writing is still allowed despite the mode, as for root, the permission case is left
    // out.
    const bool rootIgnoresModes = access(locked.Dir().c_str(), W_OK) == 0;

    struct Case {
        Path storage;
        std::string session;
        std::string message;
        Path pdf;
    };
    // Missing folder, unknown session, wrongly cased session, damaged data file, and an explicit
    // PDF path inside a folder that does not exist.
    std::vector<Case> cases = {
        {Path(dir.File("nowhere")), kSession, "The storage folder " + dir.File("nowhere") + " does not exist", {}},
        {dir.AsPath(), "Other", "There is no session \"Other\" in " + dir.Dir() + ".", {}},
        {dir.AsPath(), "hauptstraße-7", "There is no session \"hauptstraße-7\"", {}},
        {damaged.AsPath(), kSession,
         "The session data file " + std::string(data.Name()) + " of \"" + kSession + "\" is damaged; no report was made.",
         {}},
        {dir.AsPath(), kSession,
         "The report could not be written to " + dir.File("gone") + ": No such file or directory.",
         Path(dir.File("gone/x.pdf"))},
    };
    if (!rootIgnoresModes)
        cases.push_back(
            {locked.AsPath(), kSession, "The report could not be written to " + locked.Dir() + ": Permission denied.", {}});
    for (const Case& c : cases) {
        report::ReportRequest request;
        request.storage = c.storage;
        request.session = c.session;
        request.pdf = c.pdf;
        const report::ReportResult result = report::MakeReport(request);
        EXPECT_EQ(result.status, report::ReportResult::Status::Failed) << c.message;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
        // For a failure the display text is exactly the error.
        EXPECT_EQ(report::ReportResultText(result), result.error);
        EXPECT_TRUE(log.Contains("MakeReport | " + result.error)) << result.error;
    }
    // The damaged file is left as written, and its folder holds as many files as the untouched
    // one, which has no report made in this test.
    EXPECT_EQ(ReadText(data.Text()), "not a data file");
    EXPECT_EQ(platform::ListFolder(damaged.AsPath()).size(), platform::ListFolder(dir.AsPath()).size())
        << "nothing added to the damaged session's folder";
    // Restores write permission so the folder's contents can be removed afterwards.
    chmod(locked.Dir().c_str(), 0755);
}

TEST_F(ReportTest, JobRunsOffTheCallersThreadAndCanBeStopped) {
    report::ReportJob job;
    report::ReportRequest request;
    request.storage = dir.AsPath();
    request.session = kSession;
    ASSERT_TRUE(job.Start(request));
    // While a report runs, a second Start is refused.
    EXPECT_FALSE(job.Start(request)) << "one report at a time";
    // The job is polled through Read until it reports finished, up to 120 s.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return job.Read().finished; }, 120s));
    const report::ReportJob::State done = job.Read();
    EXPECT_FALSE(done.running);
    EXPECT_EQ(done.progress, 1.0);
    ASSERT_EQ(done.result.status, report::ReportResult::Status::Ok) << done.result.error;
    // The success text names both files and the count of unreadable notes.
    EXPECT_EQ(report::ReportResultText(done.result),
              "Report saved: " + dir.File(kSession + " report.pdf") + " and " + dir.File(kSession + " observations.csv") +
                  " (1 note could not be read)");

    // Stopped at once: it finishes as Cancelled.
    ASSERT_TRUE(job.Start(request));
    // Cancelled right after Start; the job must still finish, as Cancelled.
    job.Cancel();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return job.Read().finished; }, 120s));
    EXPECT_EQ(job.Read().result.status, report::ReportResult::Status::Cancelled);
    EXPECT_EQ(report::ReportResultText(job.Read().result), "Report stopped");

    // A job dropped while it runs: its worker ends on its own.
    {
        // Destroyed at the end of this scope while it may still run; the test needs this to return
        // without hanging.
        report::ReportJob dropped;
        ASSERT_TRUE(dropped.Start(request));
    }
}

TEST_F(ReportTest, ExportedSessionMakesTheSameReport) {
    ASSERT_EQ(Make(dir.AsPath()).status, report::ReportResult::Status::Ok);
    const std::vector<Session> sessions = ScanLibrary(dir.AsPath());
    ASSERT_EQ(sessions.size(), 1u);
    TempFolder out;
    // "never made.pdf" does not exist and must not become a pair: only the media and the two
    // report files are expected.
    const ExportPairs pairs =
        SessionExportPairs(dir.AsPath(), kSession, sessions[0].media,
                           {report::ReportPdfName(kSession), report::ObservationsCsvName(kSession), "never made.pdf"},
                           out.AsPath());
    // Every file of the session and both report files, under their own names.
    EXPECT_EQ(pairs.sources.size(), sessions[0].media.size() + 2);
    size_t notes = 0;
    for (const MediaEntry& e : sessions[0].media) notes += e.type == MediaType::Note;
    // The job note, four observation notes and the unreadable note.
    EXPECT_EQ(notes, 6u);
    // Sources and destinations correspond by index and keep their file names.
    for (size_t i = 0; i < pairs.sources.size(); ++i) EXPECT_EQ(pairs.sources[i].Name(), pairs.destinations[i].Name());
    EXPECT_EQ(pairs.destinations.back().Text(), out.File(kSession + " observations.csv"));

    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    int64_t total = 0;
    for (const Path& p : pairs.sources) {
        uint64_t size = 0;
        // Every source must exist and be sized, so no pair stands for a missing file.
        ASSERT_TRUE(platform::FileSize(p, &size));
        total += static_cast<int64_t>(size);
    }
    // The callback marks the copy finished on any failure or once all bytes are done.
    ASSERT_TRUE(StartCopy(pairs.sources, pairs.destinations, [&](int64_t all, int64_t done, bool ok) {
        if (!ok) failed = true;
        if (!ok || done == all) finished = true;
        return true;
    }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return finished.load(); }, 60s));
    ASSERT_FALSE(failed.load());
    const std::string exportedCsv = ReadText(out.File(kSession + " observations.csv"));
    const report::ReportResult again = Make(out.AsPath());
    ASSERT_EQ(again.status, report::ReportResult::Status::Ok) << again.error;
    // The CSV holds only names relative to the session, so the copy's report reads the same.
    EXPECT_EQ(ReadText(again.csv.Text()), exportedCsv) << "the same observations, stills and notes";
    EXPECT_EQ(again.unreadableNotes, 1);
}

TEST(Thumbnail, FitsTheBoxAndStaysSmall) {
    TempFolder dir;
    const std::string still =
        testsupport::WriteStill(dir.AsPath(), "S", Entry(MediaType::Image, 0, 1, 0), 3280, 2464, 9);
    ASSERT_FALSE(still.empty());
    const struct {
        int width, height, expectWidth, expectHeight;
    } boxes[] = {{320, 240, 319, 240}, {100, 100, 100, 75}, {4000, 4000, 3280, 2464}};
    for (const auto& b : boxes) {
        report::Thumbnail t;
        std::string error;
        ASSERT_TRUE(report::MakeThumbnail(Join(dir.AsPath(), still), b.width, b.height, &t, &error)) << error;
        EXPECT_EQ(t.width, b.expectWidth);
        EXPECT_EQ(t.height, b.expectHeight);
        // The pixels are RGBA, four bytes each.
        EXPECT_EQ(t.pixels.size(), static_cast<size_t>(t.width) * t.height * 4);
        ASSERT_GE(t.jpeg.size(), 4u);
        // A JPEG starts with the bytes FF D8.
        EXPECT_EQ(t.jpeg[0], 0xFF);
        EXPECT_EQ(t.jpeg[1], 0xD8);
        if (b.width == 320) {
            EXPECT_LT(t.jpeg.size(), 40u * 1024);
        }
        // The picture is there: not one flat colour.
        uint8_t low = 255, high = 0;
        // Only the green byte of each pixel, at offset 1, is sampled for its range.
        for (size_t i = 0; i < t.pixels.size(); i += 4) {
            low = std::min(low, t.pixels[i + 1]);
            high = std::max(high, t.pixels[i + 1]);
        }
        EXPECT_GT(high - low, 100);
    }
    WriteText(dir.File("bad.jpg"), "GIF89a not a jpeg at all");
    report::Thumbnail t;
    std::string error;
    // A file that is not a JPEG and a missing file fail with these exact error texts.
    EXPECT_FALSE(report::MakeThumbnail(Path(dir.File("bad.jpg")), 320, 240, &t, &error));
    EXPECT_EQ(error, "not a JPEG picture");
    EXPECT_FALSE(report::MakeThumbnail(Path(dir.File("gone.jpg")), 320, 240, &t, &error));
    EXPECT_EQ(error, "missing");
}

// ---- orvex-report ------------------------------------------------------------------------

struct ToolRun {
    // Stays -1 unless Wait sets it.
    int exitCode = -1;
    std::string output;
};

// Runs the built orvex-report with the given arguments, its output collected in the scratch
// folder, waiting up to 120 s for it to end.
ToolRun RunTool(const std::vector<std::string>& arguments, const TempFolder& scratch) {
    std::vector<std::string> argv = {std::string(ORVEX_BUILD_DIR) + "/orvex-report"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string output = scratch.File("tool.txt");
    testsupport::ChildProcess tool(argv, {}, output);
    ToolRun run;
    run.exitCode = tool.Wait(120s);
    run.output = ReadText(output);
    return run;
}

TEST_F(ReportTest, ToolMakesTheReportAndExplainsWhatIsWrong) {
    const std::string pdf = scratch.File("out/job.pdf");
    fs::create_directories(scratch.File("out"));
    ToolRun run = RunTool({"--storage", dir.Dir(), "--session", kSession, "--out", pdf}, scratch);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The tool prints the PDF path, then on the next line the CSV path, put beside the PDF given
    // with --out.
    EXPECT_NE(run.output.find(pdf + "\n" + scratch.File("out/" + kSession + " observations.csv")), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("1 note could not be read"), std::string::npos) << run.output;
    EXPECT_NE(PdfText(pdf, scratch).find("Root intrusion"), std::string::npos);
    // With --out nothing is written under the default name in the storage folder.
    EXPECT_FALSE(testfiles::Exists(dir.File(kSession + " report.pdf"))) << "--out was given";

    // A missing and a damaged session.
    run = RunTool({"--storage", dir.Dir(), "--session", "Nope"}, scratch);
    // Exit code 1 for a report that fails, 2 for wrong use, 0 for success and help.
    EXPECT_EQ(run.exitCode, 1);
    // The first line (a sanitizer build may add its own lines after it).
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1),
              "orvex-report: There is no session \"Nope\" in " + dir.Dir() + ".\n");
    // 64 bytes of 0xFF make the session data file unreadable.
    WriteText(SessionDataPath(dir.AsPath(), kSession).Text(), std::string(64, '\xFF'));
    run = RunTool({"--storage", dir.Dir(), "--session", kSession}, scratch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("orvex-report: The session data file " + kSession +
                              "-00.00.00.000-D-0-0.qsd of \"" + kSession + "\" is damaged"),
              std::string::npos)
        << run.output;
    run = RunTool({"--storage", dir.File("missing"), "--session", kSession}, scratch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("does not exist"), std::string::npos) << run.output;

    // Wrong use, and help.
    run = RunTool({"--session", kSession}, scratch);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--storage and --session are needed"), std::string::npos) << run.output;
    run = RunTool({"--storage", dir.Dir(), "--session", kSession, "--colour"}, scratch);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("unknown option --colour"), std::string::npos) << run.output;
    // An option without its value is wrong use.
    run = RunTool({"--storage"}, scratch);
    EXPECT_EQ(run.exitCode, 2);
    run = RunTool({"--help"}, scratch);
    EXPECT_EQ(run.exitCode, 0);
    // rfind at position 0 checks that the help output starts with the usage line.
    EXPECT_EQ(run.output.rfind("Usage: orvex-report --storage DIR --session NAME", 0), 0u) << run.output;
}

}  // namespace
