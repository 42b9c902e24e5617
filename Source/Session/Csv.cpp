/*
 * CSV reading and writing. ReadCsv walks the text once: the outer loop makes one record, the inner
 * loop one field at a time, and the line counter also moves on line breaks inside quoted fields,
 * so every record reports the line it starts on. A malformed record keeps the fields read so far
 * and reading goes on at the next line. CsvField and CsvTextField write single fields that read
 * back through ReadCsv with either separator.
 */
#include "Session/Csv.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Moves `at` past the end of the current line (its LF, or the end of text).
void SkipRestOfLine(std::string_view text, size_t* at, size_t* line) {
    while (*at < text.size() && text[*at] != '\n') ++*at;
    if (*at < text.size()) {
        ++*at;
        ++*line;
    }
}

}  // namespace

std::vector<CsvRecord> ReadCsv(std::string_view text, char separator) {
    // The mark is dropped here and in GuessCsvSeparator alike, so both see the same first line.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    const size_t n = text.size();
    std::vector<CsvRecord> records;
    size_t at = 0;
    size_t line = 1;
    while (at < n) {
        CsvRecord record;
        record.line = line;
        for (bool more = true; more;) {
            std::string field;
            // A field is quoted only when the quote is its very first byte; ` "a"` is unquoted and
            // fails on its quote below.
            if (text[at] == '"') {
                // Quoted: up to the closing quote; "" is one quote.
                ++at;
                bool closed = false;
                while (at < n) {
                    const char c = text[at++];
                    if (c != '"') {
                        // Counting here keeps the line numbers of the following records right
                        // after a multi-line cell.
                        if (c == '\n') ++line;
                        field.push_back(c);
                    } else if (at < n && text[at] == '"') {
                        field.push_back('"');
                        ++at;
                    } else {
                        closed = true;
                        break;
                    }
                }
                // An unclosed quote has run to the end of the text, so this record is the last.
                if (!closed) {
                    record.error = "a quoted field is never closed";
                    break;
                }
                // Drops the CR of a CR LF that follows a closing quote, so `"a"` followed by CR LF
                // is valid.
                if (at < n && text[at] == '\r' && (at + 1 == n || text[at + 1] == '\n')) ++at;
                if (at < n && text[at] != '\n' && text[at] != separator) {
                    record.error = "text after a closing quote";
                    SkipRestOfLine(text, &at, &line);
                    break;
                }
            } else {
                while (at < n && text[at] != separator && text[at] != '\n' && text[at] != '"') field.push_back(text[at++]);
                if (at < n && text[at] == '"') {
                    record.error = "a quote inside a field that does not start with one";
                    SkipRestOfLine(text, &at, &line);
                    break;
                }
                // The CR of a CR LF ending is dropped only at the end of the line; a CR elsewhere
                // stays in the field.
                if ((at >= n || text[at] == '\n') && !field.empty() && field.back() == '\r') field.pop_back();
            }
            record.fields.push_back(std::move(field));
            if (at >= n) {
                more = false;
            } else if (text[at] == '\n') {
                ++at;
                ++line;
                more = false;
            } else {
                ++at;  // the separator
                if (at >= n) {
                    // A separator followed by LF gets its empty field on the next pass; only at
                    // the end of the text must it be added here.
                    record.fields.emplace_back();  // "a," ends in an empty field
                    more = false;
                }
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

char GuessCsvSeparator(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote toggles twice, leaving the state as it was.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        if (c == ',') ++commas;
        if (c == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

std::string CsvField(std::string_view value) {
    // Both ',' and ';' force quotes, so the field reads back whichever separator the reader
    // guesses.
    const bool quote = value.find_first_of(",;\"\r\n") != std::string_view::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!quote) return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string CsvTextField(std::string_view value) {
    // "-3" is written as '-3; the apostrophe is added before CsvField decides on quoting.
    if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos)
        return CsvField("'" + std::string(value));
    return CsvField(value);
}
