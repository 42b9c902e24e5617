// Whether any process has a file open for writing, as the repair of
// unfinished recordings asks it: by the kernel's read lease, by the scan of
// /proc, and the two together, against real files held open by this process
// and by another one.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <fstream>
#include <functional>
#include <string>

#include "Base/OpenForWriting.h"
#include "Support/OpenFileHolder.h"
#include "Support/TempFolder.h"

namespace {

using platform::WriterCheck;

// One way of asking, by name.
struct Way {
    const char* name;
    WriterCheck (*check)(const Path&);
};
const Way kWays[] = {
    {"lease", platform::WritersByLease},
    {"proc scan", platform::WritersByProcScan},
    {"both", platform::FileOpenForWriting},
};

// Who holds the file while the question is asked.
struct Holder {
    const char* name;
    WriterCheck expected;
    // Opens the file (path) and returns what closes it again.
    std::function<std::function<void()>(const std::string&)> hold;
};

TEST(OpenForWriting, TellsWritersOfThisAndOtherProcesses) {
    const Holder holders[] = {
        {"nobody", WriterCheck::Closed, [](const std::string&) { return std::function<void()>([] {}); }},
        {"a reader here", WriterCheck::Closed, [](const std::string& p) { return testsupport::HoldOpenHere(p, O_RDONLY); }},
        {"a writer here", WriterCheck::OpenForWriting, [](const std::string& p) { return testsupport::HoldOpenHere(p, O_WRONLY | O_APPEND); }},
        {"a reader-writer here", WriterCheck::OpenForWriting, [](const std::string& p) { return testsupport::HoldOpenHere(p, O_RDWR); }},
        {"a writer in another process", WriterCheck::OpenForWriting, testsupport::HoldOpenInChild},
    };
    TempFolder dir;
    int n = 0;
    for (const Holder& holder : holders) {
        const std::string path = dir.File("rec" + std::to_string(n++) + ".mkv");
        std::ofstream(path) << "recorded bytes";
        const std::function<void()> release = holder.hold(path);
        for (const Way& way : kWays)
            EXPECT_EQ(way.check(Path(path)), holder.expected) << way.name << ", held by " << holder.name;
        release();
        // Once it is closed, every way says so (a lease can be taken again).
        for (const Way& way : kWays)
            EXPECT_EQ(way.check(Path(path)), WriterCheck::Closed) << way.name << ", after " << holder.name;
    }
}

TEST(OpenForWriting, MissingFileCannotBeTold) {
    TempFolder dir;
    for (const Way& way : kWays)
        EXPECT_EQ(way.check(Path(dir.File("gone.mkv"))), WriterCheck::Unknown) << way.name;
}

}  // namespace
