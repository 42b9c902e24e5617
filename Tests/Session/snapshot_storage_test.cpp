/*
 * Tests for saving camera stills into a session folder, choosing the storage folder at start,
 * naming storage folders for display, and measuring free space. SnapshotSaveTest pushes ready-made
 * CaptureRequests through a SnapshotSaveQueue into SavePendingSnapshots, which writes files into
 * the SessionStore's folder. StillFromCamera instead drives RequestSnapshot against a simulated
 * camera unit registered in picam::ServiceList, then saves the queue the same way. The
 * storage-folder tests redirect HOME to a temporary folder and restore it afterwards. Alerts are
 * drained with TakeAlerts before and after each test, so no test sees alerts left by another.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "Base/Alerts.h"
#include "Base/FileServices.h"
#include "Base/Settings.h"
#include "CameraSim/Unit.h"
#include "Session/MediaName.h"
#include "Session/SnapshotSave.h"
#include "Session/StorageFolder.h"
#include "Session/StorageMonitor.h"
#include "Support/FileText.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/Wait.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Service.h"

namespace {

class SnapshotSaveTest : public ::testing::Test {
protected:
    // settings, elapsed and base are declared before store, so they already exist when store is
    // built from them; the folder is set afterwards, and the unwritable-folder test shows the
    // store reads it again at save time.
    SnapshotSaveTest() : store(settings, elapsed, base) { settings.SessionDirectory = dir.Dir(); }
    void TearDown() override { TakeAlerts(); }

    CaptureRequest Still(int group, int64_t time, std::vector<uint8_t> bytes) {
        CaptureRequest r;
        r.group = group;
        r.sessionTime = time;
        r.cameraId = 12;
        r.jpeg = std::move(bytes);
        return r;
    }

    TempFolder dir;
    Settings settings;
    int64_t elapsed = 0, base = 0;
    SessionStore store;
    SnapshotSaveQueue queue;
};

TEST_F(SnapshotSaveTest, TwoChannelsGiveTwoNamedFilesAndARefreshedList) {
    // Session index 0 is expected; "Job-" plus the name's own separator gives the double dash in
    // the file names below.
    ASSERT_EQ(store.FindOrCreateSession("Job-"), 0);
    store.RefreshSessions();
    queue.Push(Still(0, 10250000, {0xFF, 0xD8, 1, 2, 0xFF, 0xD9}));
    queue.Push(Still(1, 10250000, {0xFF, 0xD8, 3, 0xFF, 0xD9}));
    SavePendingSnapshots(queue, store);
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(TakeAlerts().empty());
    uint64_t size = 0;
    ASSERT_TRUE(platform::FileSize(Path(dir.File("Job--00.00.10.250-P-12-0.jpg")), &size));
    // The file holds exactly the six bytes pushed for group 0.
    EXPECT_EQ(size, 6u);
    ASSERT_TRUE(platform::FileSize(Path(dir.File("Job--00.00.10.250-P-12-1.jpg")), &size));
    EXPECT_EQ(size, 5u);
    // After the save the session's list holds both stills without a further RefreshSessions here.
    ASSERT_EQ(store.viewable[0].size(), 2u);
    EXPECT_EQ(platform::ListFolder(dir.AsPath()).size(), 5u);  // two stills, the data file, "." and ".."
}

TEST_F(SnapshotSaveTest, UnwritableFolderGivesTheAlertAndEmptiesTheQueue) {
    ASSERT_EQ(store.FindOrCreateSession("Job"), 0);
    store.RefreshSessions();
    TakeAlerts();
    // The folder disappears (a removed card); writing fails for any user.
    settings.SessionDirectory = dir.File("gone");
    queue.Push(Still(0, 1000, {1, 2, 3}));
    SavePendingSnapshots(queue, store);
    EXPECT_EQ(queue.Size(), 0u);
    const std::vector<std::string> alerts = TakeAlerts();
    ASSERT_FALSE(alerts.empty());
    // A session time of 1000 microseconds is 1 ms, so the name ends in 00.00.00.001.
    EXPECT_EQ(alerts[0], "Error saving image to " + dir.File("gone/Job-00.00.00.001-P-12-0.jpg"));

    MediaEntry note{MediaType::Note, 0, 0, 0};
    // A note with no data and zero length still fails, because the folder is missing.
    EXPECT_FALSE(SaveMediaFile(store, note, nullptr, 0));
    // The refresh after the failed save found no session in the missing folder.
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"Error saving to " + dir.File("gone/ORVEX-00.00.00.000-N-0-0.txt")});
}

// A still from the simulated camera, whole, cut half-way or not sent at
// all, from the request to the files on disk: only a whole JPEG becomes a
// media file of the session; a cut one is kept beside it under a name the
// library never lists, with the alert and an ERROR line.
struct StillCase {
    const char* label;
    camsim::Unit::StillMode mode;
    bool media;       // a media file of the session
    bool incomplete;  // the "-incomplete" file beside it
    // The one alert expected; empty means none at all.
    std::string alert;
    // Expected log line; "%path" and "%size" are replaced by the incomplete file's path and the
    // bytes read.
    std::string logLine;
};
// ctest names each case by its label.
void PrintTo(const StillCase& c, std::ostream* out) { *out << c.label; }

class StillFromCamera : public ::testing::TestWithParam<StillCase> {
protected:
    StillFromCamera() : store(settings, elapsed, base) { settings.SessionDirectory = dir.Dir(); }
    void SetUp() override {
        TakeAlerts();
        // Each case its own address: ctest runs them side by side.
        address = "127.0.43." + std::to_string(GetParam().mode == camsim::Unit::StillMode::Whole     ? 1
                                               : GetParam().mode == camsim::Unit::StillMode::Partial ? 2
                                                                                                     : 3);
        camsim::Options o;
        o.address = address;
        // mDNS is off so the unit is reached only at its loopback address.
        o.mdns = false;
        unit = std::make_unique<camsim::Unit>(o);
        ASSERT_TRUE(unit->Start());
        service.version = 1002003;
        service.SetHost(address);
        {
            std::lock_guard<std::mutex> hold(service.tableLock);
            service.groups[0].params[1].value = 12;  // camera id
        }
        std::lock_guard<std::mutex> hold(picam::serviceListLock);
        // The list stores the fixture's own service by address; slot.cameraIndex is that entry's
        // index, taken under the same lock.
        picam::ServiceList.push_back(&service);
        slot.cameraIndex = static_cast<int>(picam::ServiceList.size()) - 1;
        slot.channel = 0;
        slot.SetFlags(AV::kSlotStreaming, 0);
    }
    void TearDown() override {
        {
            // The list is cleared before the fixture is destroyed, since it holds a pointer to the
            // member service.
            std::lock_guard<std::mutex> hold(picam::serviceListLock);
            picam::ServiceList.clear();
        }
        unit->Stop();
        TakeAlerts();
    }

    TempFolder dir;
    Settings settings;
    int64_t elapsed = 0, base = 0;
    SessionStore store;
    SnapshotSaveQueue queue;
    std::string address;
    std::unique_ptr<camsim::Unit> unit;
    picam::Service service;
    AV::CameraSlot slot;
};

TEST_P(StillFromCamera, OnlyAWholePictureBecomesMedia) {
    const StillCase& c = GetParam();
    testsupport::LogCapture log;
    ASSERT_EQ(store.FindOrCreateSession("Job-7"), 0);
    store.RefreshSessions();
    unit->SetStills(c.mode);

    // RequestSnapshot returns before the still arrives; the wait ends once the slot's capturing
    // flag clears, with at most 30 seconds allowed.
    RequestSnapshot(slot, 10250000, queue);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (slot.Flags() & AV::kSlotCapturing) == 0; },
                                       std::chrono::seconds(30)));
    SavePendingSnapshots(queue, store);  // what the next frame does
    EXPECT_EQ(queue.Size(), 0u);

    const MediaEntry entry{MediaType::Image, 10250000, 12, 0};
    const Path media = store.MediaPath(0, entry);
    // The incomplete name is the media name with "-incomplete" before ".jpg".
    const Path incomplete = IncompleteSnapshotPath(store, entry);
    EXPECT_EQ(incomplete.Text(), dir.File("Job-7-00.00.10.250-P-12-0-incomplete.jpg"));
    std::string session;
    MediaEntry parsed;
    // ParseMediaFileName rejects that name, which is why the session never lists the kept file.
    EXPECT_FALSE(ParseMediaFileName("Job-7-00.00.10.250-P-12-0-incomplete.jpg", &session, &parsed));

    EXPECT_EQ(testfiles::Exists(media.Text()), c.media) << c.label;
    EXPECT_EQ(testfiles::Exists(incomplete.Text()), c.incomplete) << c.label;
    // Reads the media file when the still is whole, otherwise the incomplete file.
    const std::string bytes = testfiles::ReadText(c.media ? media.Text() : incomplete.Text());
    if (c.media || c.incomplete) {
        ASSERT_GT(bytes.size(), 1000u);
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        // CheckStillJpeg must call the bytes whole exactly when they became media, so the partial
        // file on disk really is cut.
        EXPECT_EQ(CheckStillJpeg(data, bytes.size()).Whole(), c.media) << c.label;
    }
    // The session lists the picture only when it is whole.
    size_t images = 0;
    for (const MediaEntry& e : store.viewable[0]) images += e.type == MediaType::Image;
    EXPECT_EQ(images, c.media ? 1u : 0u) << c.label;
    // Nothing else in the folder: no temporary file, no second copy.
    EXPECT_EQ(platform::ListFolder(dir.AsPath()).size(), 3u + (c.media || c.incomplete)) << c.label;

    const std::vector<std::string> alerts = TakeAlerts();
    if (c.alert.empty()) {
        EXPECT_TRUE(alerts.empty()) << c.label;
    } else {
        EXPECT_EQ(alerts, std::vector<std::string>{c.alert}) << c.label;
        EXPECT_TRUE(log.Contains("Alert | " + c.alert)) << log.Text();
    }
    std::string line = c.logLine;
    const size_t at = line.find("%path");
    // 5 is the length of "%path"; the same holds for "%size" below.
    if (at != std::string::npos) line.replace(at, 5, incomplete.Text());
    const size_t sizeAt = line.find("%size");
    if (sizeAt != std::string::npos) line.replace(sizeAt, 5, std::to_string(bytes.size()));
    if (!line.empty()) {
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
    }
    if (c.media) {
        // A whole still must produce no ERROR line at all, not only the expected ones missing.
        EXPECT_EQ(log.Count("ERROR"), 0) << log.Text();
    }
}

// Case names come from the labels, so ctest shows whole, partial and fail.
INSTANTIATE_TEST_SUITE_P(
    Table, StillFromCamera,
    ::testing::Values(
        StillCase{"whole", camsim::Unit::StillMode::Whole, true, false, "", ""},
        StillCase{"partial", camsim::Unit::StillMode::Partial, false, true,
                  "The snapshot was incomplete: the camera sent only part of the picture.",
                  "ERROR: SavePendingSnapshots | the PRIMARY camera's still is incomplete (no end-of-image marker, "
                  "the file stops early, %size bytes); kept as %path, not as media"},
        StillCase{"fail", camsim::Unit::StillMode::Fail, false, false,
                  "The snapshot failed: the camera sent no picture.",
                  "ERROR: RequestSnapshot | the PRIMARY camera sent no picture"}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.label); });

TEST(StorageFolder, ChoosesTheFirstUsableCandidate) {
    TempFolder dir;
    Settings s;
    s.SessionDirectory = dir.Dir();
    // An existing configured folder is kept whatever data folder is passed.
    ChooseStorageFolder(s, Path("/nowhere"));
    EXPECT_EQ(s.SessionDirectory, dir.Dir());  // an existing folder is kept

    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dir.Dir().c_str(), 1);
    // With Documents a plain file, the folder under it cannot be made, so the next candidate is
    // tried.
    std::ofstream(dir.File("Documents")) << "not a folder";  // so Documents/ORVEX Studio cannot be made
    s.SessionDirectory = dir.File("missing");
    // The data folder's Sessions subfolder is chosen and created on disk, as the next lines check.
    ChooseStorageFolder(s, Path(dir.File("data")));
    EXPECT_EQ(s.SessionDirectory, dir.File("data/Sessions"));
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(Path(s.SessionDirectory), &info));
    EXPECT_TRUE(info.isDirectory);

    std::ofstream(dir.File("file")) << "x";
    s.SessionDirectory = "";
    // data/Sessions cannot be made under a regular file and Documents is still a file, so no
    // candidate is usable.
    ChooseStorageFolder(s, Path(dir.File("file")));  // no candidate works: unchanged
    EXPECT_EQ(s.SessionDirectory, "");
    // HOME is restored so later tests see the real value.
    setenv("HOME", oldHome.c_str(), 1);
}

// An unplugged disk at start: this run falls back, the settings keep the
// configured folder, and the next start with the disk present goes back.
TEST(StorageFolder, MissingConfiguredFolderIsKeptInTheSettings) {
    TempFolder dir;
    testsupport::LogCapture log;
    TakeAlerts();
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dir.Dir().c_str(), 1);
    const std::string configured = dir.File("usb/Jobs");
    Settings s;
    s.SessionDirectory = configured;
    // The configured folder under usb does not exist, so the Documents fallback is created and
    // used.
    ChooseStorageFolder(s, Path(dir.File("data")));
    setenv("HOME", oldHome.c_str(), 1);
    const std::string fallback = dir.File("Documents/ORVEX Studio");
    EXPECT_EQ(s.SessionDirectory, fallback);
    // The configured path is remembered apart from the folder in use for this run.
    EXPECT_EQ(s.ConfiguredSessionDirectory, configured);
    const std::string text = FormatSettingsText(s);
    // The saved settings carry the configured folder, not the fallback, on a CRLF-terminated line.
    EXPECT_NE(text.find("\r\nSessionDirectory=" + configured + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"The storage folder " + configured +
                                                     " is not available. Media are saved in " + fallback +
                                                     " until the program is started again with the folder present."});
    EXPECT_TRUE(log.Contains("ERROR: ChooseStorageFolder | the storage folder " + configured + " is missing; " + fallback +
                        " is used for this run, the setting is kept"))
        << log.Text();

    // Next start, the disk is back: the file's folder is used again.
    ASSERT_TRUE(platform::CreateDirectories(Path(configured)));
    Settings next;
    // Parsing the saved text back starts a new run from the configured folder.
    ParseSettingsText(text, &next);
    ChooseStorageFolder(next, Path(dir.File("data")));
    EXPECT_EQ(next.SessionDirectory, configured);
    // With the folder present there is nothing to remember apart, so the field stays empty.
    EXPECT_TRUE(next.ConfiguredSessionDirectory.empty());
    EXPECT_TRUE(TakeAlerts().empty());
}

TEST(StorageFolder, DisplayNames) {
    EXPECT_EQ(StorageDisplayName("/home/u/Documents/Jobs", "/home/u/Documents"), "Documents/Jobs");
    // "DocumentsX" only shares a prefix with Documents, so it is not shortened and the full path
    // still starts the text.
    EXPECT_EQ(StorageDisplayName("/home/u/DocumentsX", "/home/u/Documents").find("Documents"), 8u);
    // The Documents folder itself keeps its full name behind its volume.
    const std::string docs = StorageDisplayName("/proc/self", "/proc/self");
    EXPECT_NE(docs.find("(/proc)"), std::string::npos) << docs;
    // A volume without a label shows as its mount point in brackets, with a leading space.
    EXPECT_EQ(StorageDisplayName("/proc/self/fd", ""), " (/proc)/self/fd");  // proc has no label
    EXPECT_EQ(StorageDisplayName("/does/not/exist", ""), "/does/not/exist");
}

TEST(StorageMonitor, MeasuresInEveryModeAndStopsPromptly) {
    TempFolder dir;
    // The interval is in milliseconds, as the one-minute monitor below shows.
    StorageMonitor monitor(50);
    // -1 means nothing has been measured yet.
    EXPECT_EQ(monitor.FreeBytes(), -1);
    monitor.Start(dir.Dir(), false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return monitor.FreeBytes() >= 0; }, std::chrono::seconds(10)));
    EXPECT_GT(monitor.FreeBytes(), 0);
    monitor.SetFolder(dir.File("missing"));
    // A missing folder drops the measurement back to -1.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return monitor.FreeBytes() < 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(monitor.FreeBytes(), -1);
    monitor.Stop();

    StorageMonitor tablet(60000);
    tablet.Start(dir.Dir(), true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tablet.FreeBytes() >= 0; }, std::chrono::seconds(10)));
    EXPECT_GT(tablet.FreeBytes(), 0);
    const auto start = std::chrono::steady_clock::now();
    // Stop must interrupt the 60000 ms wait rather than sleep it out; five seconds is the limit
    // allowed.
    tablet.Stop();  // does not wait out the minute
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(platform::ListFolder(dir.AsPath()).size(), 2u);  // the probe file is gone again
}

}  // namespace
