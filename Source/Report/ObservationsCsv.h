// The observations of a report as CSV, one row each in the report's order,
// for import into asset-management systems. Columns (README, "Reports"):
//
//   session, no, distance, unit, distance_2, code, description, clock_from,
//   clock_to, extent, camera, camera_id, channel, remark, still,
//   session_time, note_file
//
// UTF-8 without a byte-order mark, ',' between fields, CR LF after every
// row (RFC 4180); numbers with a decimal point. Text fields that a
// spreadsheet would take for a formula start with "'".
// Pure function; any thread.
#pragma once

#include <string>

#include "Report/ReportData.h"

namespace report {

std::string ObservationsCsv(const ReportData& data);

// "hh:mm:ss.mmm" of a session time (hours not reduced modulo 24).
std::string SessionTimeText(int64_t time_us);

}  // namespace report
