// Where a session's report is written: "<Session> report.pdf" and
// "<Session> observations.csv" beside its media in the storage folder.
// These names never parse as media names (the library scan must not list
// them as a session's recordings or stills): for the rare session name that
// would make one parse, its dashes become underscores in the file name.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "Base/Path.h"

namespace report {

std::string ReportPdfName(std::string_view session);
std::string ObservationsCsvName(std::string_view session);
// The name a file is written under until it is complete, in the same folder;
// hidden, and never a media name either.
Path ReportTemporaryPath(const Path& destination);

}  // namespace report
