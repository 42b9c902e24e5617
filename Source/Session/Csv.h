// Comma-separated values as spreadsheets and asset-management systems write
// and read them (RFC 4180): fields separated by ',' (or ';', as spreadsheets
// set to a decimal comma save them), a field in double quotes may hold the
// separator, line breaks and doubled quotes (""). Lines end in LF or CR LF;
// a UTF-8 byte-order mark at the start is dropped.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CsvRecord {
    size_t line = 0;  // number of the line the record starts on, from 1
    std::vector<std::string> fields;
    std::string error;  // set when the record is malformed (its fields are then incomplete)
};

// Every record of `text`; a malformed record (a quote in an unquoted field,
// text after a closing quote, a quote never closed) carries its error and
// reading goes on at the next line.
std::vector<CsvRecord> ReadCsv(std::string_view text, char separator);
// ';' when the first line has more semicolons than commas outside quotes, else ','.
char GuessCsvSeparator(std::string_view text);

// One field as written: quoted when it holds the separator ',', a quote or
// a line break, or has spaces at either end.
std::string CsvField(std::string_view value);
// A text field that a spreadsheet must not take for a formula: one starting
// with '=', '+', '-', '@', a tab or a carriage return gets a leading "'".
std::string CsvTextField(std::string_view value);
