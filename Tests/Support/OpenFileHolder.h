// A file held open by a test while the program looks at it: by this process
// (any open flags) or by another process that has it open for appending, as
// a recorder of another program would. The returned function closes it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/Wait.h"

namespace testsupport {

inline std::function<void()> HoldOpenHere(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    return [fd] {
        if (fd >= 0) close(fd);
    };
}

// `sh` opens the file for appending, says so with "<path>.ready", then sleeps.
inline std::function<void()> HoldOpenInChild(const std::string& path) {
    auto child = std::make_shared<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec 3>>\"$1\" && : >\"$1.ready\" && exec sleep 600", "sh", path},
        std::vector<std::string>{}, "");
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(path + ".ready"); }, std::chrono::seconds(20)));
    return [child, path] {
        child->Signal(SIGKILL);
        child->Wait(std::chrono::seconds(10));
        std::error_code ec;
        std::filesystem::remove(path + ".ready", ec);
    };
}

}  // namespace testsupport
