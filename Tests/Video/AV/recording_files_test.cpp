// The recorder is the one that says which file is being recorded: its
// published status and the process's recording-file registry hold the file
// from before the first byte until after it is closed - however the
// recording ends (Stop, Close after a lost connection, stopped before its
// first key frame) - and never a file that could not be opened.
#include <filesystem>

#include "Support/Wait.h"
#include "Video/AV/AvTestSupport.h"
#include "Video/AV/RecordingFiles.h"
#include "Video/AV/Stream.h"

namespace {

namespace fs = std::filesystem;

// Everything that says "this file is being recorded", at once.
void ExpectRecording(AV::Stream& stream, const std::string& path, bool recording, const char* when) {
    EXPECT_EQ(stream.IsRecording(), recording) << when;
    EXPECT_EQ(stream.IsRecordingTo(path), recording) << when;
    EXPECT_EQ(stream.RecordingPath(), recording ? path : std::string()) << when;
    EXPECT_EQ(AV::IsRecordingFile(path), recording) << when;
    EXPECT_EQ(AV::IsRecordingPath(path), recording) << when;
}

TEST(RecordingFiles, FollowTheRecorderFromBeforeTheFileToAfterItIsClosed) {
    avtest::TempDir dir;
    auto unit = avtest::StartUnit("127.0.21.40", 320, 240, 30);
    ASSERT_TRUE(unit);
    AV::Stream stream;
    ASSERT_TRUE(stream.Open("tcp://127.0.21.40:8012", AV::Stream::Options::LiveCamera()));
    EXPECT_TRUE(stream.CanStartRecording());

    // Ended three ways: Stop after pictures, Stop before any, Close (what a
    // lost connection does).
    const struct {
        const char* name;
        bool pictures;
        bool close;
    } ends[] = {{"stopped", true, false}, {"stopped at once", false, false}, {"closed", true, true}};
    for (const auto& end : ends) {
        if (!stream.CanStartRecording()) {
            ASSERT_TRUE(stream.Open("tcp://127.0.21.40:8012", AV::Stream::Options::LiveCamera()));
        }
        const std::string path = dir.File(std::string(end.name) + ".mkv");
        ASSERT_TRUE(stream.StartRecording(path));
        EXPECT_TRUE(fs::exists(path));
        ExpectRecording(stream, path, true, end.name);
        EXPECT_FALSE(stream.CanStartRecording());
        if (end.pictures) {
            ASSERT_TRUE(testsupport::WaitUntil(
                [&] {
                    EXPECT_GE(stream.Process(), 0);
                    while (stream.PopFrame()) {
                    }
                    return stream.RecordingPackets() >= 5;
                },
                std::chrono::seconds(20), std::chrono::milliseconds(5)));
            double seconds = 0;
            EXPECT_TRUE(stream.IsRecordingTo(path, &seconds));
            EXPECT_GT(seconds, 0);
            EXPECT_EQ(seconds, stream.RecordedSeconds());
        }
        if (end.close) {
            stream.Close();
            EXPECT_FALSE(stream.CanStartRecording()) << "no input open";
        } else {
            stream.StopRecording();
            EXPECT_TRUE(stream.CanStartRecording());
        }
        ExpectRecording(stream, path, false, end.name);
        EXPECT_EQ(fs::exists(path), end.pictures) << end.name;
        EXPECT_TRUE(AV::RecordingFiles().empty());
    }

    // A file that cannot be created is never registered.
    ASSERT_TRUE(stream.Open("tcp://127.0.21.40:8012", AV::Stream::Options::LiveCamera()));
    EXPECT_FALSE(stream.StartRecording(dir.File("no such folder/clip.mkv")));
    EXPECT_TRUE(AV::RecordingFiles().empty());
    EXPECT_TRUE(stream.CanStartRecording());
    stream.Close();
}

}  // namespace
