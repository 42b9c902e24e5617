// Code lists: the shipped list, lists read from CSV files in the data
// folder (quoted fields, the separators spreadsheets use, a wrong line left
// out with a WARN naming file and line), and the CSV reading and writing
// the report shares.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Base/FileServices.h"
#include "Session/CodeList.h"
#include "Session/Csv.h"
#include "Support/FileText.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

using testfiles::WriteText;

// The shipped list has no source file and keeps the order of the findings below. Each code must be
// non-empty and within kMaxCodeLength. Collecting the codes into a set whose size must equal the
// number of findings proves no code is repeated.
TEST(CodeList, ShippedListCoversTheCommonFindings) {
    const CodeList& list = DefaultCodeList();
    EXPECT_EQ(list.name, "Default");
    EXPECT_TRUE(list.source.empty());
    const std::vector<std::string> findings = {
        "Crack",        "Fracture",       "Deformation",  "Collapse", "Joint displaced",
        "Open joint",   "Root intrusion", "Infiltration", "Deposits", "Obstruction",
        "Connection",   "Manhole or node", "Water level", "Survey abandoned", "General remark"};
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of list.codes when
    // the count is wrong.
    ASSERT_EQ(list.codes.size(), findings.size());
    std::set<std::string> codes;
    for (size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(list.codes[i].description, findings[i]);
        EXPECT_FALSE(list.codes[i].code.empty());
        EXPECT_LE(list.codes[i].code.size(), kMaxCodeLength);
        codes.insert(list.codes[i].code);
    }
    EXPECT_EQ(codes.size(), findings.size()) << "codes are distinct";
    // The entry under RTI must have both its clock and extent flags set. The lower-case lookup
    // must fail, so Find compares codes case-sensitively.
    ASSERT_NE(list.Find("RTI"), nullptr);
    EXPECT_TRUE(list.Find("RTI")->clock);
    EXPECT_TRUE(list.Find("RTI")->extent);
    EXPECT_EQ(list.Find("rti"), nullptr) << "codes match exactly";
}

// Both texts must give the same four entries, so the separator, the heading's case, CR LF endings
// and a leading byte-order mark change nothing. Takes is read without regard to case ("CLOCK",
// "Extent"); "both" equals "clock+extent"; a missing takes or "none" sets neither flag.
TEST(CodeList, ReadsQuotedFieldsAndEitherSeparator) {
    testsupport::LogCapture log;
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"commas", "code,description,takes\nAB,\"Crack, longitudinal\",clock\nCD,\"Say \"\"hi\"\"\",extent\n"
                   "EF,Joint,clock+extent\nGH,Remark\n"},
        {"semicolons, CR LF, byte-order mark",
         "\xEF\xBB\xBF" "Code;Description;Takes\r\nAB;Crack, longitudinal;CLOCK\r\nCD;\"Say \"\"hi\"\"\";Extent\r\n"
         "EF;Joint;both\r\nGH;Remark;none;;\r\n"},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that ParseCodeList writes the skip count even when it is zero.
        int skipped = -1;
        const CodeList list = ParseCodeList(c.text, "Test", "test.csv", &skipped);
        EXPECT_EQ(skipped, 0) << c.name;
        ASSERT_EQ(list.codes.size(), 4u) << c.name;
        // CodeEntry fields are code, description, clock, extent. "AB ... clock" gives clock true
        // and extent false. In the second case the two empty fields after "none" on the GH line do
        // not make that line wrong.
        EXPECT_EQ(list.codes[0], (CodeEntry{"AB", "Crack, longitudinal", true, false})) << c.name;
        EXPECT_EQ(list.codes[1], (CodeEntry{"CD", "Say \"hi\"", false, true})) << c.name;
        EXPECT_EQ(list.codes[2], (CodeEntry{"EF", "Joint", true, true})) << c.name;
        EXPECT_EQ(list.codes[3], (CodeEntry{"GH", "Remark", false, false})) << c.name;
    }
    EXPECT_FALSE(log.Contains("WARN"));
}

TEST(CodeList, WrongLinesAreLeftOutWithAWarning) {
    testsupport::LogCapture log;
    const std::string text =
        "# company codes, 2026\n"                 // 1 comment
        "code,description,takes\n"                // 2 heading
        "AA,Good one,clock\n"                     // 3
        "BB\n"                                    // 4 one column
        "CC,x,clock,extra\n"                      // 5 four columns
        ",No code,extent\n"                       // 6 empty code
        "DD,Bad takes,sometimes\n"                // 7
        "AA,Again,\n"                             // 8 duplicate
        "EE,Stray \"quote\",\n"                   // 9
        "FF,\"closed\" late,clock\n"              // 10
        "GG,caf\xE9,\n"                           // 11 Latin-1
        "ABCDEFGHIJKLMNOPQ,Too long,\n"           // 12 seventeen characters
        "HH,\"Two\nlines\",clock\n"               // 13-14 one record
        "II,After the two lines,\n"               // 15
        "\n"                                      // 16 blank
        "KK,,clock\n"                            // 17 no description
        "JJ,\"never closed,clock\n";              // 18
    int skipped = 0;
    const CodeList list = ParseCodeList(text, "Company", "/data/CodeLists/Company.csv", &skipped);
    ASSERT_EQ(list.codes.size(), 3u);
    EXPECT_EQ(list.codes[0].code, "AA");
    // ParseCodeList turns the newline inside the quoted description into a space, although ReadCsv
    // itself keeps it (see the Csv test).
    EXPECT_EQ(list.codes[1], (CodeEntry{"HH", "Two lines", true, false})) << "a wrapped cell reads as one line";
    EXPECT_EQ(list.codes[2].code, "II");
    EXPECT_EQ(skipped, 11);
    // Every warning starts with the function, the path given to ParseCodeList and the physical
    // line.
    const std::string warn = "WARN : LoadCodeLists | /data/CodeLists/Company.csv line ";
    const std::vector<std::string> expected = {
        "4: expected code, description and takes (2 or 3 columns), found 1; line skipped",
        "5: expected code, description and takes (2 or 3 columns), found 4; line skipped",
        "6: the code is empty; line skipped",
        "7: \"sometimes\" is not one of none, clock, extent, clock+extent; line skipped",
        "8: the code AA is already on line 3; line skipped",
        "9: a quote inside a field that does not start with one; line skipped",
        "10: text after a closing quote; line skipped",
        "11: not UTF-8 text (save the file as UTF-8); line skipped",
        "12: the code is longer than 16 characters; line skipped",
        "17: the description is empty; line skipped",
        "18: a quoted field is never closed; line skipped",
    };
    const std::string logged = log.Text();
    // A failure prints the missing message together with the whole log.
    for (const std::string& line : expected) EXPECT_NE(logged.find(warn + line), std::string::npos) << line << "\n" << logged;
}

TEST(CodeList, ListsComeFromTheDataFolder) {
    TempFolder data;
    testsupport::LogCapture log;
    // Only the shipped list while there is no folder.
    std::vector<CodeList> lists = LoadCodeLists(data.AsPath());
    // With no CodeLists folder yet, only the shipped list comes back.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].name, "Default");

    ASSERT_TRUE(platform::CreateDirectories(CodeListFolder(data.AsPath())));
    // Spelled out by hand to match what CodeListFolder created, so the sources and log lines below
    // can be compared as text.
    const std::string folder = data.Dir() + "/CodeLists/";
    WriteText(folder + "Zeta.csv", "Z1,Last list\n");
    WriteText(folder + "Alpha.CSV", "A1,First list,clock\nbad line\n");
    WriteText(folder + "default.csv", "X1,Company default\n");
    WriteText(folder + "Empty.csv", "code,description\n# nothing yet\n");
    WriteText(folder + "notes.txt", "N1,not a list\n");
    WriteText(folder + "Huge.csv", std::string(kMaxCodeListFile_bytes + 1, 'x'));
    lists = LoadCodeLists(data.AsPath());
    // Six files give three lists. notes.txt is not a .csv file. Empty.csv has only a heading and a
    // comment. Huge.csv is one byte over kMaxCodeListFile_bytes. Alpha.CSV counts despite its
    // upper-case extension and keeps its good line.
    ASSERT_EQ(lists.size(), 3u);
    // default.csv, in lower case, takes the shipped list's place at the front; the others follow
    // by name, Alpha before Zeta.
    EXPECT_EQ(lists[0].name, "default") << "a Default.csv replaces the shipped list";
    ASSERT_EQ(lists[0].codes.size(), 1u);
    EXPECT_EQ(lists[0].codes[0].code, "X1");
    EXPECT_EQ(lists[1].name, "Alpha");
    EXPECT_EQ(lists[1].source, folder + "Alpha.CSV");
    EXPECT_EQ(lists[2].name, "Zeta");
    EXPECT_TRUE(log.Contains("LoadCodeLists | " + folder + "Alpha.CSV line 2: expected code, description"));
    EXPECT_TRUE(log.Contains("LoadCodeLists | " + folder + "Empty.csv holds no code; list left out"));
    EXPECT_TRUE(log.Contains("LoadCodeLists | " + folder + "Huge.csv could not be read (larger than 1 MiB)"));
}

// ---- CSV ---------------------------------------------------------------------------------

TEST(Csv, RecordsKeepTheirLineNumbers) {
    const std::vector<CsvRecord> records = ReadCsv("a,b\r\n\"x\ny\",\"q\"\"\"\n\nlast,\n\"open", ',');
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].line, 1u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(records[1].line, 2u);
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"x\ny", "q\""}));
    EXPECT_EQ(records[2].line, 4u);
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{""}));
    EXPECT_EQ(records[3].line, 5u);
    EXPECT_EQ(records[3].fields, (std::vector<std::string>{"last", ""}));
    EXPECT_EQ(records[4].line, 6u);
    EXPECT_EQ(records[4].error, "a quoted field is never closed");
    // The first line has two semicolons; its commas sit inside quotes and are not counted. The
    // second line's three commas do not decide it. In "a,b;c" one of each ties, and the comma
    // wins.
    EXPECT_EQ(GuessCsvSeparator("a;b;\"c,d,e\"\n1,2,3,4"), ';');
    EXPECT_EQ(GuessCsvSeparator("a,b;c\n"), ',');
}

// A round trip: each value, including the empty one, edge spaces, CR LF inside and non-ASCII text,
// must come back from ReadCsv unchanged, so reading neither trims nor alters fields.
TEST(Csv, WrittenFieldsReadBack) {
    const std::vector<std::string> values = {
        "", "plain", "with, comma", "semi;colon", "quote \" inside", "\"quoted\"", "two\nlines", "cr\r\nlf",
        " leading", "trailing ", "Zürich 根"};
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + CsvField(values[i]);
    const std::vector<CsvRecord> records = ReadCsv(line + "\r\n", ',');
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].error.empty()) << records[0].error;
    EXPECT_EQ(records[0].fields, values);
}

TEST(Csv, TextThatLooksLikeAFormulaIsDefused) {
    EXPECT_EQ(CsvTextField("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\"");
    EXPECT_EQ(CsvTextField("+1"), "'+1");
    EXPECT_EQ(CsvTextField("-ve slope"), "'-ve slope");
    EXPECT_EQ(CsvTextField("@SUM(A1)"), "'@SUM(A1)");
    EXPECT_EQ(CsvTextField("Crack"), "Crack");
    EXPECT_EQ(CsvTextField(""), "");
}

}  // namespace
