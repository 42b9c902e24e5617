// Code list CSV files a company puts in the data folder (spreadsheet
// exports: quotes, either separator, line breaks in cells). Every code kept
// is usable (not empty, at most 16 characters, clean UTF-8, not twice), and
// the list written back as CSV reads in as the same list.
#include <set>
#include <string>

#include "Base/Log.h"
#include "Base/Text.h"
#include "Fuzz/FuzzSupport.h"
#include "Session/CodeList.h"
#include "Session/Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        LogSetStderr(false);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CodeList list = ParseCodeList(text, "Fuzz", "fuzz.csv");
    std::set<std::string> codes;
    std::string written = "code,description,takes\r\n";
    for (const CodeEntry& e : list.codes) {
        FUZZ_CHECK(!e.code.empty());
        FUZZ_CHECK(e.code.size() <= 4 * kMaxCodeLength);
        FUZZ_CHECK(IsWellFormedUtf8(e.code) && IsWellFormedUtf8(e.description));
        FUZZ_CHECK(codes.insert(e.code).second);
        const char* takes = e.clock && e.extent ? "clock+extent" : e.clock ? "clock" : e.extent ? "extent" : "";
        written += CsvField(e.code) + "," + CsvField(e.description) + "," + takes + "\r\n";
    }
    int skipped = 0;
    const CodeList again = ParseCodeList(written, "Fuzz", "again.csv", &skipped);
    FUZZ_CHECK(skipped == 0);
    FUZZ_CHECK(again.codes == list.codes);
    return 0;
}
