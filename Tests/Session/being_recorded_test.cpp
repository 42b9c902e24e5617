// Files that a recorder of this program has open are never exported nor
// deleted: export leaves them out and says which, deleting files skips them
// with an alert, and a session being recorded is not deleted at all. The
// files are registered as the recorder registers its file (RecordingFiles.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Alerts.h"
#include "Session/Deletion.h"
#include "Session/Export.h"
#include "Session/SessionFile.h"
#include "Session/SessionStore.h"
#include "Support/TempFolder.h"
#include "Video/AV/RecordingFiles.h"

namespace {

namespace fs = std::filesystem;

// A file registered as a recorder does for as long as it writes it.
class Recording {
public:
    explicit Recording(std::string path) : path_(std::move(path)) {
        AV::RegisterRecordingFile(path_);
        AV::NoteRecordingFileOpened(path_);
    }
    ~Recording() { AV::UnregisterRecordingFile(path_); }

private:
    std::string path_;
};

class BeingRecordedTest : public ::testing::Test {
protected:
    BeingRecordedTest() : store(settings, elapsed, base) { settings.SessionDirectory = dir.Dir(); }
    void TearDown() override { TakeAlerts(); }
    std::string Touch(const std::string& name) {
        std::ofstream(dir.File(name)) << "recorded bytes";
        return dir.File(name);
    }

    TempFolder dir;
    Settings settings;
    int64_t elapsed = 0, base = 0;
    SessionStore store;
};

TEST_F(BeingRecordedTest, ExportLeavesOutFilesBeingRecorded) {
    const std::string done = Touch("Job-00.00.01.000-V-7-0.mkv");
    const std::string live = Touch("Job-00.00.02.000-V-7-0.mkv");
    const std::string live2 = Touch("Job-00.00.02.000-V-7-1.mkv");
    Recording recording(live);
    // Another spelling of the live file's path is recognised too.
    const std::string otherSpelling = dir.Dir() + "/./Job-00.00.02.000-V-7-0.mkv";
    EXPECT_TRUE(AV::IsRecordingFile(otherSpelling));

    std::vector<Path> sources{Path(done), Path(otherSpelling), Path(live2)};
    std::vector<Path> destinations{Path(dir.File("out/a.mkv")), Path(dir.File("out/b.mkv")), Path(dir.File("out/c.mkv"))};
    EXPECT_FALSE(StartCopy(sources, destinations, [](int64_t, int64_t, bool) { return true; }))
        << "a copy of a file being recorded would end wherever the recording happened to be";
    const std::vector<std::string> left = DropFilesBeingRecorded(&sources, &destinations);
    EXPECT_EQ(left, std::vector<std::string>{"Job-00.00.02.000-V-7-0.mkv"});
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].Text(), done);
    EXPECT_EQ(sources[1].Text(), live2);
    EXPECT_EQ(destinations[1].Text(), dir.File("out/c.mkv"));

    EXPECT_EQ(NotExportedMessage(left),
              "Job-00.00.02.000-V-7-0.mkv is being recorded and was not exported. Export it once the recording has "
              "stopped.");
    EXPECT_EQ(NotExportedMessage({"a.mkv", "b.mkv"}),
              "2 files are being recorded and were not exported (a.mkv, b.mkv). Export them once the recordings have "
              "stopped.");
}

TEST_F(BeingRecordedTest, DeleteSkipsFilesBeingRecorded) {
    ASSERT_TRUE(SaveSessionData(dir.AsPath(), "Job", SessionData()));
    const std::string done = Touch("Job-00.00.01.000-V-7-0.mkv");
    const std::string live = Touch("Job-00.00.02.000-V-7-0.mkv");
    store.RefreshSessions();
    Recording recording(live);
    EXPECT_TRUE(store.IsBeingRecorded(live));
    EXPECT_FALSE(store.IsBeingRecorded(done));

    MediaDeletion deletion(store);
    deletion.FillFileDeletion({Path(done), Path(live)});
    while (!deletion.FileDeletionStep(1.0f)) {
    }
    EXPECT_FALSE(fs::exists(done));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{
                                "Job-00.00.02.000-V-7-0.mkv is being recorded and was not deleted. Stop the recording "
                                "first."});

    // The whole session: refused, nothing deleted, the session stays.
    ASSERT_EQ(store.sessions.size(), 1u);
    deletion.FillSessionDeletion(0);
    EXPECT_EQ(deletion.sessionTotal, 0u);
    while (!deletion.SessionDeletionStep(1.0f)) {
    }
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(dir.File("Job-00.00.00.000-D-0-0.qsd")));
    ASSERT_EQ(store.sessions.size(), 1u);
    EXPECT_EQ(store.currentName, "Job");
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{
                                "The session \"Job\" is being recorded and was not deleted. Stop the recording first."});
}

}  // namespace
