// Busy cores for a test that must hold on a loaded machine: one `yes`
// process per core asked for, its output thrown away, each killed with the
// object (and with the test, through ChildProcess's death signal).
#pragma once

#include <memory>
#include <vector>

#include "Support/ChildProcess.h"

namespace testsupport {

class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i)
            hogs_.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{"yes"},
                                                           std::vector<std::string>{}, "/dev/null"));
    }
    bool Started() const {
        for (const auto& hog : hogs_) {
            if (!hog->Started()) return false;
        }
        return !hogs_.empty();
    }

private:
    std::vector<std::unique_ptr<ChildProcess>> hogs_;
};

}  // namespace testsupport
