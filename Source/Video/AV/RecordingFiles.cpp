#include "Video/AV/RecordingFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "Base/ThreadSafety.h"

namespace AV {

namespace {

struct Entry {
    std::string path;
    bool identified = false;  // dev and ino are known
    dev_t dev = 0;
    ino_t ino = 0;
};

struct Registry {
    std::mutex lock;
    std::vector<Entry> entries GUARDED_BY(lock);
};

// Never destroyed: recorders of slots that live as long as the process may
// still unregister during exit.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

void RegisterRecordingFile(const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.entries.push_back(Entry{path});
}

void NoteRecordingFileOpened(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (Entry& e : r.entries) {
        if (e.path != path) continue;
        e.identified = true;
        e.dev = st.st_dev;
        e.ino = st.st_ino;
    }
}

void UnregisterRecordingFile(const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // One entry per registration: two recorders never share a path, but if
    // they did each would keep its own until it closed.
    auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const Entry& e) { return e.path == path; });
    if (it != r.entries.end()) r.entries.erase(it);
}

bool IsRecordingFile(const std::string& path) {
    Registry& r = TheRegistry();
    bool anyIdentified = false;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        for (const Entry& e : r.entries) {
            if (e.path == path) return true;
            anyIdentified = anyIdentified || e.identified;
        }
    }
    if (!anyIdentified) return false;
    // Another spelling of a registered file: the same device and inode.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Entry& e : r.entries)
        if (e.identified && e.dev == st.st_dev && e.ino == st.st_ino) return true;
    return false;
}

bool IsRecordingPath(const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Entry& e : r.entries)
        if (e.path == path) return true;
    return false;
}

std::vector<std::string> RecordingFiles() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<std::string> paths;
    for (const Entry& e : r.entries) paths.push_back(e.path);
    return paths;
}

}  // namespace AV
