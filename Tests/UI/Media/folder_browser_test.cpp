// The in-program folder browser's rules on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Support/TempFolder.h"
#include "UI/Popups/FolderPicker.h"

namespace {

using namespace ui;

// The expected order puts "A Jobs" before "b-export", and the dot-named folder and file.txt are
// left out, even though all four names sit in the same temporary folder.
TEST(FolderBrowser, ListsSubfoldersSortedWithoutHiddenOrFiles) {
    TempFolder temp;
    for (const char* name : {"b-export", "A Jobs", ".hidden", "c"}) std::filesystem::create_directory(temp.File(name));
    std::ofstream(temp.File("file.txt")) << "x";
    EXPECT_EQ(SubfolderNames(temp.Dir()), (std::vector<std::string>{"A Jobs", "b-export", "c"}));
    // A folder that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(SubfolderNames(temp.File("missing")).empty());
}

TEST(FolderBrowser, ParentAndNearestExistingFolder) {
    EXPECT_EQ(ParentFolder("/srv/a/b"), "/srv/a");
    EXPECT_EQ(ParentFolder("/srv"), "/");
    // The root is its own parent, so stepping up repeatedly stops at "/".
    EXPECT_EQ(ParentFolder("/"), "/");
    EXPECT_EQ(ChildFolder("/", "srv"), "/srv");
    EXPECT_EQ(ChildFolder("/srv", "a"), "/srv/a");
    TempFolder temp;
    std::filesystem::create_directory(temp.File("x"));
    // Missing trailing parts are dropped one by one until an existing folder is reached.
    EXPECT_EQ(NearestExistingFolder(temp.File("x/gone/deeper")), temp.File("x"));
    EXPECT_EQ(NearestExistingFolder(temp.File("x") + "/"), temp.File("x"));
    // An empty or relative path has no existing ancestor to climb to, so both fall back to the
    // root.
    EXPECT_EQ(NearestExistingFolder(""), "/");
    EXPECT_EQ(NearestExistingFolder("relative/path"), "/");
    // A file is not a folder: its folder is taken.
    std::ofstream(temp.File("x/f")) << "x";
    EXPECT_EQ(NearestExistingFolder(temp.File("x/f")), temp.File("x"));
}

}  // namespace
