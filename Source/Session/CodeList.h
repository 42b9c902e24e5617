// Observation code lists: the short codes a crew picks from when it notes a
// finding, each with its description and whether it takes clock positions,
// an extent, or both.
//
// The program ships one small generic list ("Default"). A company adds its
// own (a national coding standard, say) as CSV files in the data folder's
// "CodeLists" folder, one list per file, named after the file; a file named
// "Default.csv" replaces the shipped list. Columns (a first line starting
// with "code" is a heading; lines starting with '#' are comments):
//
//   code, description, takes
//   RTI,"Root intrusion, fine",clock+extent
//
// where takes is empty or "none", "clock", "extent", or "clock+extent"
// ("both"). A wrong line is left out with a WARN naming the file and line.
//
// Pure functions and one folder read; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Path.h"

struct CodeEntry {
    std::string code;
    std::string description;
    bool clock = false;   // takes clock positions (from, to)
    bool extent = false;  // takes an extent or percentage

    bool operator==(const CodeEntry&) const = default;
};

struct CodeList {
    std::string name;    // "Default", or the file name without ".csv"
    std::string source;  // the file it was read from; "" for the shipped list
    std::vector<CodeEntry> codes;

    // The entry whose code matches exactly; nullptr when none does.
    const CodeEntry* Find(std::string_view code) const;
};

constexpr size_t kMaxCodeLength = 16;
constexpr size_t kMaxCodeDescriptionLength = 200;
constexpr uint64_t kMaxCodeListFile_bytes = 1024 * 1024;

// The list shipped with the program.
const CodeList& DefaultCodeList();

// Reads a code list from CSV text. Every line that is left out logs
// "LoadCodeLists | <fileLabel> line <n>: <reason>; line skipped" (WARN) and
// counts in `skipped`.
CodeList ParseCodeList(std::string_view text, std::string_view name, std::string_view fileLabel, int* skipped = nullptr);

// "<data folder>/CodeLists"
Path CodeListFolder(const Path& dataFolder);
// The shipped list (or its replacement) first, then every other *.csv of the
// folder in name order. A file that cannot be read or holds no code is left
// out with a WARN.
std::vector<CodeList> LoadCodeLists(const Path& dataFolder);
