#include "Base/OpenForWriting.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

WriterCheck WritersByLease(const Path& path) {
    // Non-blocking: an open that meets another process's write lease would
    // otherwise wait for it to be broken.
    const int fd = open(path.CStr(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return WriterCheck::Unknown;
    // A writer that opens the file while the lease is held makes the kernel
    // signal the holder, SIGIO by default, whose default action ends the
    // process. SIGURG is ignored unless handled (nothing here handles it),
    // and the lease goes back at once, so the writer waits microseconds.
    fcntl(fd, F_SETSIG, SIGURG);
    WriterCheck answer = WriterCheck::Unknown;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        answer = WriterCheck::Closed;
    } else if (errno == EAGAIN) {
        answer = WriterCheck::OpenForWriting;
    }
    close(fd);
    return answer;
}

namespace {

bool AllDigits(const char* text) {
    if (*text == 0) return false;
    for (; *text != 0; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// The access mode of descriptor `fd` of process `pid`, from the octal
// "flags:" line of its fdinfo; -1 when it cannot be read.
int AccessMode(const std::string& pid, const std::string& fd) {
    const std::string name = "/proc/" + pid + "/fdinfo/" + fd;
    FILE* file = std::fopen(name.c_str(), "re");
    if (file == nullptr) return -1;
    char line[128];
    int mode = -1;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "flags:", 6) == 0) {
            mode = static_cast<int>(std::strtol(line + 6, nullptr, 8) & O_ACCMODE);
            break;
        }
    }
    std::fclose(file);
    return mode;
}

}  // namespace

WriterCheck WritersByProcScan(const Path& path) {
    struct stat target {};
    if (stat(path.CStr(), &target) != 0) return WriterCheck::Unknown;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return WriterCheck::Unknown;
    WriterCheck answer = WriterCheck::Closed;
    while (answer == WriterCheck::Closed) {
        const dirent* process = readdir(proc);
        if (process == nullptr) break;
        if (!AllDigits(process->d_name)) continue;
        const std::string pid = process->d_name;
        const std::string folder = "/proc/" + pid + "/fd";
        DIR* fds = opendir(folder.c_str());
        if (fds == nullptr) continue;  // another user's process, or one that just ended
        while (const dirent* entry = readdir(fds)) {
            if (!AllDigits(entry->d_name)) continue;
            const std::string link = folder + "/" + entry->d_name;
            struct stat held {};
            if (stat(link.c_str(), &held) != 0 || held.st_dev != target.st_dev || held.st_ino != target.st_ino)
                continue;
            const int mode = AccessMode(pid, entry->d_name);
            if (mode == O_WRONLY || mode == O_RDWR) {
                answer = WriterCheck::OpenForWriting;
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return answer;
}

WriterCheck FileOpenForWriting(const Path& path) {
    const WriterCheck lease = WritersByLease(path);
    if (lease != WriterCheck::Unknown) return lease;
    return WritersByProcScan(path);
}

}  // namespace platform
