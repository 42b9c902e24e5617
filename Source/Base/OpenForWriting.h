// Whether any process has a file open for writing: the repair of unfinished
// recordings asks before it removes a file or renames a copy over it, so
// that it never replaces a file that someone is still writing (the bytes
// written after the rename would go to the replaced file and be lost).
//
// Any thread; keeps no state.
#pragma once

#include "Base/Path.h"

namespace platform {

enum class WriterCheck {
    Closed,          // no process has the file open for writing
    OpenForWriting,  // some process (this one included) has it open for writing
    Unknown,         // could not be told: callers treat it as open
};

// The kernel's answer first: a read lease (F_SETLEASE F_RDLCK on a read-only
// descriptor, given back at once) is refused with EAGAIN exactly while any
// descriptor of any process, of any user, is open for writing on the file.
// Where no lease can be taken (a file system without leases, a file of
// another user), the descriptors in /proc/*/fd are looked at instead; that
// sees every process of this user (all of them as root).
WriterCheck FileOpenForWriting(const Path& path);

// The two ways on their own (tests). The lease answers Unknown where it
// cannot be taken; the scan answers Unknown when /proc cannot be read.
WriterCheck WritersByLease(const Path& path);
WriterCheck WritersByProcScan(const Path& path);

}  // namespace platform
