// Thumbnails made ahead on worker threads come back in the order asked for,
// with the reason when a still cannot be read, whether every one is taken,
// some are passed over, or the queue is dropped half-way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Report/ThumbnailQueue.h"
#include "Support/FieldSession.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace {

using testsupport::Entry;

class ThumbnailQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stills of different shapes so that each thumbnail shows which still it came from.
        for (int i = 0; i < 6; ++i) {
            const std::string name =
                testsupport::WriteStill(dir.AsPath(), "Q", Entry(MediaType::Image, i * 1000, 1, 0), 160 + 40 * i, 120, i + 1);
            ASSERT_FALSE(name.empty());
            stills.push_back(Join(dir.AsPath(), name));
        }
        stills.insert(stills.begin() + 2, Path());                       // no still
        stills.insert(stills.begin() + 4, Path(dir.File("gone.jpg")));   // missing
        testfiles::WriteText(dir.File("bad.jpg"), "not a picture");
        stills.push_back(Path(dir.File("bad.jpg")));                     // unreadable
    }
    // The width a still of the fixture gets in a 400 x 60 box.
    static int WidthOf(int still) { return (160 + 40 * still) * 60 / 120; }

    TempFolder dir;
    std::vector<Path> stills;
};

TEST_F(ThumbnailQueueTest, EveryStillInOrder) {
    for (int workers : {1, 2, 4}) {
        report::ThumbnailQueue queue(stills, 400, 60, workers, 2);
        int picture = 0;
        for (size_t i = 0; i < stills.size(); ++i) {
            report::Thumbnail t;
            std::string error;
            const bool ok = queue.Take(i, &t, &error);
            if (i == 2) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, "") << "no still is not an error";
            } else if (i == 4) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, "missing");
            } else if (i == stills.size() - 1) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, "not a JPEG picture");
            } else {
                ASSERT_TRUE(ok) << i << ": " << error;
                EXPECT_EQ(t.width, WidthOf(picture)) << "still " << i << " with " << workers << " workers";
                EXPECT_EQ(t.height, 60);
                ++picture;
            }
        }
    }
}

TEST_F(ThumbnailQueueTest, PassedOverOrDroppedHalfWay) {
    {
        report::ThumbnailQueue queue(stills, 400, 60, 2, 1);
        report::Thumbnail t;
        std::string error;
        // Far beyond the look-ahead: the workers go on to it.
        ASSERT_TRUE(queue.Take(7, &t, &error)) << error;
        EXPECT_EQ(t.width, WidthOf(5));
        EXPECT_FALSE(queue.Take(stills.size(), &t, &error)) << "past the end";
    }
    {
        report::ThumbnailQueue dropped(stills, 400, 60, 2, 3);
        report::Thumbnail t;
        std::string error;
        ASSERT_TRUE(dropped.Take(0, &t, &error));
    }  // joins its workers here
}

}  // namespace
