// The files this process's recorders have open: a path is registered by
// the recorder before it creates the file and removed only after the file is
// closed (or removed), so "registered" covers every moment the file may be
// written. Whatever would replace, remove or copy a media file (the repair
// of unfinished recordings, delete, export) asks here first, whichever slot
// records - one that has just left the active list included.
//
// Threads: any. One process-wide lock, a leaf: the recorders take it while
// they hold their recorder lock, nothing is called while it is held.
#pragma once

#include <string>
#include <vector>

namespace AV {

// Recorder lock held: before the file at `path` is created.
void RegisterRecordingFile(const std::string& path);
// Recorder lock held: once the file is open, its identity (device and inode)
// is kept too, so the same file met under another spelling of its path (a
// link, "//" or "/./" in it) is recognised.
void NoteRecordingFileOpened(const std::string& path);
// Recorder lock held: after the file was closed (or removed).
void UnregisterRecordingFile(const std::string& path);

// True while a recorder of this process has the file open (or is about to),
// under this spelling of its path or another one (a stat of `path` when
// files are registered): for whatever would remove, replace or copy it.
bool IsRecordingFile(const std::string& path);
// The same for exactly this spelling, without touching the file system:
// for the views that ask about every listed file in every frame (the media
// paths they build are those the recorders were given).
bool IsRecordingPath(const std::string& path);
// The registered paths (log lines, tests).
std::vector<std::string> RecordingFiles();

}  // namespace AV
