/*
 * Observation code lists: a built-in list, and ParseCodeList turning CSV records into code
 * entries, skipping each bad line with a WARN. LoadCodeLists reads every .csv of the code list
 * folder in sorted name order, parses it, and keeps the built-in list at the front unless a file
 * of the same name, in any case, replaces it.
 */
#include "Session/CodeList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Base/FileServices.h"
#include "Base/Log.h"
#include "Base/Text.h"
#include "Session/Csv.h"

namespace {

// Our own generic codes: three letters each, for the findings every pipe
// survey meets. A company that works to a national standard loads its list.
const CodeList& BuiltInList() {
    // Built once, on first use; the initialization of a function-local static is thread-safe in
    // C++11 and later.
    static const CodeList list = [] {
        CodeList l;
        l.name = "Default";
        //            code   description         clock  extent
        l.codes = {{"CRK", "Crack", true, false},
                   {"FRC", "Fracture", true, false},
                   {"DEF", "Deformation", true, true},
                   {"COL", "Collapse", false, true},
                   {"JDS", "Joint displaced", true, true},
                   {"JOP", "Open joint", true, true},
                   {"RTI", "Root intrusion", true, true},
                   {"INF", "Infiltration", true, false},
                   {"DEP", "Deposits", false, true},
                   {"OBS", "Obstruction", true, true},
                   {"CON", "Connection", true, false},
                   {"NOD", "Manhole or node", false, false},
                   {"WLV", "Water level", false, true},
                   {"ABN", "Survey abandoned", false, false},
                   {"REM", "General remark", false, false}};
        return l;
    }();
    return list;
}

// Only ASCII letters change; bytes of UTF-8 sequences are all above 0x7F and pass through
// untouched.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

// Both flags start false, so an unknown word returns false with neither set. Matching is on the
// trimmed, lowercased text: " Clock " sets clock alone.
bool ReadTakes(std::string_view text, bool* clock, bool* extent) {
    const std::string t = Lower(TrimUnicodeSpace(text));
    *clock = *extent = false;
    if (t.empty() || t == "none") return true;
    // The assignment's value, true, is returned.
    if (t == "clock") return *clock = true;
    if (t == "extent") return *extent = true;
    if (t == "clock+extent" || t == "clock + extent" || t == "clock and extent" || t == "both") {
        *clock = *extent = true;
        return true;
    }
    return false;
}

// Well-formed UTF-8 without control characters.
bool IsCleanText(std::string_view text) {
    if (!IsWellFormedUtf8(text)) return false;
    // Bytes below 0x20 and DEL are refused; tabs and line breaks from cells are already spaces by
    // the time ParseCodeList calls this.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Steps by the length of each lead byte: "Øk" is 3 bytes and counts as 2. Called only on text
// already checked as well-formed UTF-8.
size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(Utf8CharLength(static_cast<unsigned char>(text[i]))))
        ++count;
    return count;
}

void SkipLine(std::string_view fileLabel, size_t line, const std::string& why, int* skipped) {
    LOGF(LOG_WARN, LOG_SRC_SESSION, "LoadCodeLists | %.*s line %zu: %s; line skipped", static_cast<int>(fileLabel.size()),
         fileLabel.data(), line, why.c_str());
    // `skipped` may be null; the line is logged either way.
    if (skipped) ++*skipped;
}

}  // namespace

// Linear and case-sensitive: "crk" does not find "CRK".
const CodeEntry* CodeList::Find(std::string_view code) const {
    for (const CodeEntry& e : codes)
        if (e.code == code) return &e;
    return nullptr;
}

const CodeList& DefaultCodeList() { return BuiltInList(); }

CodeList ParseCodeList(std::string_view text, std::string_view name, std::string_view fileLabel, int* skipped) {
    CodeList list;
    list.name = std::string(name);
    list.source = std::string(fileLabel);
    if (skipped) *skipped = 0;
    std::vector<size_t> codeLines;  // line of each kept code, for the duplicate warning
    bool first = true;
    // The separator is guessed from the first line of the whole text and used for every line.
    for (CsvRecord& record : ReadCsv(text, GuessCsvSeparator(text))) {
        if (!record.error.empty()) {
            SkipLine(fileLabel, record.line, record.error, skipped);
            continue;
        }
        std::vector<std::string>& f = record.fields;
        // A line break inside a quoted cell (a spreadsheet's wrapped text) reads as a space.
        for (std::string& field : f) {
            // Replacing before trimming lets a cell that was only a line break become empty and be
            // trimmed away.
            std::replace_if(field.begin(), field.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
            field = TrimUnicodeSpace(field);
        }
        while (!f.empty() && f.back().empty()) f.pop_back();  // spreadsheets pad rows with empty cells
        if (f.empty()) continue;
        // A comment line is one whose first cell starts with '#'; it does not use up the heading
        // check below.
        if (f[0].rfind('#', 0) == 0) continue;
        // Only the first line that is neither empty nor a comment can be the heading, and "Code"
        // matches in any case.
        const bool heading = first && Lower(f[0]) == "code";
        first = false;
        if (heading) continue;

        // One column, or more than three non-empty trailing ones, is a wrong line, not a partial
        // entry.
        if (f.size() < 2 || f.size() > 3) {
            SkipLine(fileLabel, record.line,
                     "expected code, description and takes (2 or 3 columns), found " + std::to_string(f.size()),
                     skipped);
            continue;
        }
        CodeEntry entry;
        entry.code = f[0];
        entry.description = f[1];
        // Encoding is checked first so that the length checks below count characters of
        // well-formed UTF-8.
        if (!IsCleanText(entry.code) || !IsCleanText(entry.description)) {
            SkipLine(fileLabel, record.line, "not UTF-8 text (save the file as UTF-8)", skipped);
            continue;
        }
        if (entry.code.empty()) {
            SkipLine(fileLabel, record.line, "the code is empty", skipped);
            continue;
        }
        if (entry.description.empty()) {
            SkipLine(fileLabel, record.line, "the description is empty", skipped);
            continue;
        }
        // Limits are in characters: 16 two-byte letters make 32 bytes and still pass.
        if (CharacterCount(entry.code) > kMaxCodeLength) {
            SkipLine(fileLabel, record.line, "the code is longer than " + std::to_string(kMaxCodeLength) + " characters",
                     skipped);
            continue;
        }
        if (CharacterCount(entry.description) > kMaxCodeDescriptionLength) {
            SkipLine(fileLabel, record.line,
                     "the description is longer than " + std::to_string(kMaxCodeDescriptionLength) + " characters",
                     skipped);
            continue;
        }
        // A missing third column reads as empty, i.e. none. f[2] is only used in the message, and
        // ReadTakes fails only on non-empty text, which a missing column never gives.
        if (!ReadTakes(f.size() > 2 ? f[2] : std::string(), &entry.clock, &entry.extent)) {
            SkipLine(fileLabel, record.line,
                     "\"" + f[2] + "\" is not one of none, clock, extent, clock+extent", skipped);
            continue;
        }
        // The first line with a code wins; codeLines runs parallel to list.codes, so the index of
        // the match gives its line for the warning.
        const auto same = std::find_if(list.codes.begin(), list.codes.end(),
                                       [&](const CodeEntry& e) { return e.code == entry.code; });
        if (same != list.codes.end()) {
            SkipLine(fileLabel, record.line,
                     "the code " + entry.code + " is already on line " +
                         std::to_string(codeLines[static_cast<size_t>(same - list.codes.begin())]),
                     skipped);
            continue;
        }
        list.codes.push_back(std::move(entry));
        codeLines.push_back(record.line);
    }
    return list;
}

Path CodeListFolder(const Path& dataFolder) { return Join(dataFolder, "CodeLists"); }

std::vector<CodeList> LoadCodeLists(const Path& dataFolder) {
    const Path folder = CodeListFolder(dataFolder);
    std::vector<std::string> files;
    for (const std::string& name : platform::ListFolder(folder)) {
        // The extension matches in any case; hidden files are left out, and a name of just ".csv"
        // is too short to count.
        if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".csv" && name[0] != '.') files.push_back(name);
    }
    // Sorted by bytes, so the lists appear in a fixed order from run to run.
    std::sort(files.begin(), files.end());

    std::vector<CodeList> lists;
    // The built-in list takes the first place before any file is read, so a replacement can
    // overwrite it there.
    lists.push_back(DefaultCodeList());
    for (const std::string& file : files) {
        const Path path = Join(folder, file);
        const std::string name = file.substr(0, file.size() - 4);
        uint64_t size = 0;
        std::vector<uint8_t> bytes;
        // The size is checked before reading, so a file over the limit is never loaded into
        // memory.
        if (!platform::FileSize(path, &size) || size > kMaxCodeListFile_bytes || !platform::ReadWholeFile(path, &bytes)) {
            LOGF(LOG_WARN, LOG_SRC_SESSION, "LoadCodeLists | %s could not be read (%s); list left out", path.CStr(),
                 size > kMaxCodeListFile_bytes ? "larger than 1 MiB" : std::strerror(errno));
            continue;
        }
        CodeList list = ParseCodeList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name,
                                      path.Text());
        if (list.codes.empty()) {
            LOGF(LOG_WARN, LOG_SRC_SESSION, "LoadCodeLists | %s holds no code; list left out", path.CStr());
            continue;
        }
        LOGF(LOG_INFO, LOG_SRC_SESSION, "LoadCodeLists | %s: %zu codes", path.CStr(), list.codes.size());
        // Replacing in place keeps the default list first; the comparison ignores case, so
        // "default.csv" also replaces it.
        if (Lower(name) == Lower(DefaultCodeList().name))
            lists.front() = std::move(list);
        else
            lists.push_back(std::move(list));
    }
    return lists;
}
