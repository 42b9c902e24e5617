// Recordings left unfinished by a program that ended during the recording
// (what a kill -9 leaves: the bytes the recorder had handed to the file) are
// made whole by the library walk, or listed with their real duration when
// they are too large to copy; empty ones are removed, foreign ones left. A
// file that may still be written - registered by a recorder of this
// program, open for writing here or in another process, or changed while it
// was being copied - is never removed or replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include "Base/FileServices.h"
#include "CameraSim/Unit.h"
#include "Session/RecordingRepair.h"
#include "Support/FileText.h"
#include "Support/LogCapture.h"
#include "Support/OpenFileHolder.h"
#include "Support/Wait.h"
#include "Support/TempFolder.h"
#include "Video/AV/RecordingFiles.h"
#include "Video/AV/Stream.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Duration from the file's header (-1 when it has none), as a player sees it.
double HeaderSeconds(const std::string& path) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return -2;
    const double seconds = ctx->duration == AV_NOPTS_VALUE ? -1 : double(ctx->duration) / AV_TIME_BASE;
    avformat_close_input(&ctx);
    return seconds;
}

class RecordingRepairTest : public ::testing::Test {
protected:
    // Records from a simulated unit and copies the file while the recording
    // runs (the cut); the recording is then finished normally.
    void SetUp() override {
        camsim::Options o;
        o.address = "127.0.41.1";
        o.mdns = false;
        unit_ = std::make_unique<camsim::Unit>(o);
        ASSERT_TRUE(unit_->Start());
        AV::Stream stream;
        ASSERT_TRUE(stream.Open("tcp://127.0.41.1:8012", AV::Stream::Options::LiveCamera()));
        ASSERT_TRUE(stream.StartRecording(dir.File("whole.mkv")));
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                EXPECT_GE(stream.Process(), 0);
                while (stream.PopFrame()) {
                }
                return stream.RecordedSeconds() >= 2.6;
            },
            30s, 0ms));
        cutAt_s = stream.RecordedSeconds();
        fs::copy_file(dir.File("whole.mkv"), dir.File("cut.mkv"));
        ASSERT_GT(stream.StopRecording(), 0);
        stream.Close();
        unit_->Stop();
    }

    TempFolder dir;
    double cutAt_s = 0;

private:
    std::unique_ptr<camsim::Unit> unit_;
};

TEST_F(RecordingRepairTest, CutFileIsMadeWholeInPlace) {
    testsupport::LogCapture log;
    const std::string cut = dir.File("cut.mkv");
    ASSERT_EQ(HeaderSeconds(cut), -1) << "a cut file has no duration";
    double seconds = 0;
    EXPECT_EQ(CheckRecording(Path(cut), &seconds), RecordingState::Repaired);
    EXPECT_GE(seconds, cutAt_s - 1.0);
    EXPECT_LE(seconds, cutAt_s + 0.1);
    EXPECT_NEAR(HeaderSeconds(cut), seconds, 0.05) << "the repaired file carries its duration";
    EXPECT_FALSE(fs::exists(RepairTemporaryPath(Path(cut)).Text()));
    EXPECT_TRUE(log.Contains("WARN : RefreshSessions | " + cut + " was left unfinished; made whole")) << log.Text();
    // A second look finds it whole, and a finished recording is left alone.
    EXPECT_EQ(CheckRecording(Path(cut), &seconds), RecordingState::Whole);
    const auto before = fs::last_write_time(dir.File("whole.mkv"));
    EXPECT_EQ(CheckRecording(Path(dir.File("whole.mkv")), &seconds), RecordingState::Whole);
    EXPECT_GE(seconds, cutAt_s);
    EXPECT_EQ(fs::last_write_time(dir.File("whole.mkv")), before);
}

TEST_F(RecordingRepairTest, LargeCutFileIsListedWithItsRealDuration) {
    const std::string cut = dir.File("cut.mkv");
    const auto size = fs::file_size(cut);
    double seconds = 0;
    EXPECT_EQ(CheckRecording(Path(cut), &seconds, /*repairLimit_bytes=*/1000), RecordingState::Unfinished);
    EXPECT_GE(seconds, cutAt_s - 1.0);
    EXPECT_LE(seconds, cutAt_s + 0.1);
    EXPECT_EQ(fs::file_size(cut), size) << "left as it is";
}

TEST_F(RecordingRepairTest, EmptyAndForeignFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        RecordingState state;
        bool remains;
    } cases[] = {
        {"empty.mkv", "", RecordingState::Removed, false},
        {"foreign.mkv", std::string(5000, 'x'), RecordingState::Unreadable, true},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.File(c.name), std::ios::binary) << c.bytes;
        double seconds = 1;
        EXPECT_EQ(CheckRecording(Path(dir.File(c.name)), &seconds), c.state) << c.name;
        EXPECT_EQ(seconds, 0) << c.name;
        EXPECT_EQ(fs::exists(dir.File(c.name)), c.remains) << c.name;
    }
    // A header without a single picture holds nothing either.
    std::ifstream whole(dir.File("whole.mkv"), std::ios::binary);
    std::string head(400, '\0');
    whole.read(head.data(), 400);
    std::ofstream(dir.File("header.mkv"), std::ios::binary) << head;
    double seconds = 1;
    const RecordingState state = CheckRecording(Path(dir.File("header.mkv")), &seconds);
    EXPECT_TRUE(state == RecordingState::Removed || state == RecordingState::Unreadable);
    if (state == RecordingState::Removed) {
        EXPECT_FALSE(fs::exists(dir.File("header.mkv")));
    }
}

// What holds a file while the repair looks at it; returns what lets it go.
struct Writer {
    const char* name;
    std::function<std::function<void()>(const std::string&)> hold;
};

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(RecordingRepairTest, FileThatMayStillBeWrittenIsNeverRemovedNorReplaced) {
    const Writer writers[] = {
        {"a recorder of this program", [](const std::string& p) {
             AV::RegisterRecordingFile(p);
             AV::NoteRecordingFileOpened(p);
             return std::function<void()>([p] { AV::UnregisterRecordingFile(p); });
         }},
        {"a writer in this process", [](const std::string& p) { return testsupport::HoldOpenHere(p, O_WRONLY | O_APPEND); }},
        {"a writer in another process", testsupport::HoldOpenInChild},
    };
    const std::string cutBytes = testfiles::ReadText(dir.File("cut.mkv"));
    // A recording with pictures but no duration yet, and one before its
    // first key frame (empty): what a live recording looks like.
    const struct {
        const char* name;
        std::string bytes;
        RecordingState afterwards;
    } contents[] = {{"unfinished", cutBytes, RecordingState::Repaired}, {"empty", "", RecordingState::Removed}};
    int n = 0;
    for (const Writer& writer : writers) {
        for (const auto& content : contents) {
            const std::string path = dir.File("live" + std::to_string(n++) + ".mkv");
            std::ofstream(path, std::ios::binary) << content.bytes;
            const ino_t inode = InodeOf(path);
            const std::function<void()> release = writer.hold(path);
            double seconds = 1;
            EXPECT_EQ(CheckRecording(Path(path), &seconds), RecordingState::InUse) << writer.name << ", " << content.name;
            EXPECT_EQ(seconds, 0);
            EXPECT_EQ(InodeOf(path), inode) << writer.name << ", " << content.name << ": the file was replaced";
            EXPECT_EQ(testfiles::ReadText(path), content.bytes) << writer.name << ", " << content.name;
            EXPECT_FALSE(fs::exists(RepairTemporaryPath(Path(path)).Text()));
            release();
            // Once nobody writes it, it is made whole (or removed) as usual.
            EXPECT_EQ(CheckRecording(Path(path), &seconds), content.afterwards) << writer.name << ", " << content.name;
        }
    }
}

TEST_F(RecordingRepairTest, FileThatChangesDuringTheRepairIsNotReplaced) {
    const std::string cut = dir.File("cut.mkv");
    const auto size = fs::file_size(cut);
    int held = -1;
    const struct {
        const char* name;
        std::function<void(const Path&)> meanwhile;
        const char* why;
        uintmax_t grown;
    } cases[] = {
        // Another program appended and closed the file while the copy ran.
        {"appended", [](const Path& p) { std::ofstream(p.Text(), std::ios::binary | std::ios::app) << std::string(1000, 'z'); },
         "it changed during the repair", 1000},
        // Another program opened it for writing while the copy ran.
        {"opened for writing", [&](const Path& p) { held = open(p.CStr(), O_WRONLY | O_APPEND | O_CLOEXEC); },
         "a program has it open for writing", 0},
    };
    uintmax_t grown = 0;
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        SetRepairCopiedHookForTests(c.meanwhile);
        const ino_t inode = InodeOf(cut);
        double seconds = 1;
        EXPECT_EQ(CheckRecording(Path(cut), &seconds), RecordingState::InUse) << c.name;
        SetRepairCopiedHookForTests(nullptr);
        grown += c.grown;
        EXPECT_EQ(InodeOf(cut), inode) << c.name << ": replaced";
        EXPECT_EQ(fs::file_size(cut), size + grown) << c.name << ": what was written meanwhile is kept";
        EXPECT_FALSE(fs::exists(RepairTemporaryPath(Path(cut)).Text())) << c.name;
        EXPECT_TRUE(log.Contains("WARN : RefreshSessions | " + cut + " was not made whole: " + c.why)) << log.Text();
    }
    if (held >= 0) close(held);
    // Nothing writes it any more: the next look makes it whole.
    double seconds = 0;
    EXPECT_EQ(CheckRecording(Path(cut), &seconds), RecordingState::Repaired);
    EXPECT_GE(seconds, cutAt_s - 1.0);
}

}  // namespace
