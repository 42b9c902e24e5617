// Note files: the job details and the observations of a session, written as
// "Key: value" text, read back exactly, never overwritten when a person's
// edit made them unreadable, and never overwriting each other.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/FileServices.h"
#include "Session/Library.h"
#include "Session/Notes.h"
#include "Support/FieldSession.h"
#include "Support/FileText.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

using testfiles::ReadText;
using testfiles::WriteText;

// The job that every round-trip and file test compares against; its field values come from the
// shared test support.
JobDetails FullJob() { return testsupport::SampleJob(); }

// Sets every observation field: two distance axes, and a remark with CR LF, a tab and multi-byte
// UTF-8. One note therefore exercises escaping, number formatting and encoding together.
Observation FullObservation() {
    Observation o;
    o.code = "RTI";
    o.description = "Root intrusion";
    o.distance.axisCount = 2;
    o.distance.value[0] = 12345.6;
    o.distance.value[1] = -20.25;
    o.distance.unit = "mm";
    o.clockFrom = 2;
    o.clockTo = 4;
    o.extent = "30%";
    o.camera = "PRIMARY";
    // The expected text in APersonCanReadTheText shows CR and LF written as two-character escapes,
    // while the tab and the non-ASCII characters are written as they are.
    o.remark = "fine roots\r\nat the joint\tleft side — 根 🌱";
    // The still is a bare media file name. A value with folder parts is refused when the
    // observation is written.
    o.still = "Main St-00.12.03.450-P-7-0.jpg";
    return o;
}

// ---- round trips ----------------------------------------------------------------------

struct JobCase {
    // The label printed with any failing case.
    const char* name;
    JobDetails job;
};

TEST(Notes, JobNotesReadBackExactly) {
    JobDetails spaces = FullJob();
    // The leading and trailing spaces must come back unchanged.
    spaces.location = "  leading and trailing  ";
    // Real line breaks are written as backslash escapes, so these literal backslash sequences read
    // back exactly only if backslashes themselves are told apart. Control bytes round trip inside
    // a value, though a key containing one is refused.
    spaces.remarks = "\\n is not a line break here, \\\\ neither; \x01\x7F control bytes";
    JobDetails lines = FullJob();
    // Line breaks at both ends of the value must survive, including a CR LF pair.
    lines.remarks = "\n\nstarts and ends with line breaks\r\n\n";
    JobDetails extra = FullJob();
    extra.direction = FlowDirection::AgainstFlow;
    // Keys the program does not know are kept in extra in their order, and one of them carries an
    // embedded line break.
    extra.extra = {{"Weather", "rain"}, {"Client ref", "Q-77\nsecond line"}};
    const std::vector<JobCase> cases = {
        {"every field", FullJob()}, {"every field empty", JobDetails{}}, {"spaces and escapes", spaces},
        {"line breaks", lines},     {"unknown keys", extra},
    };
    // The Kind line plus the ten known job fields make 11 lines, and each extra field adds one.
    // Values add none because their line breaks are escaped.
    for (const JobCase& c : cases) {
        const std::string text = FormatJobNote(c.job);
        ParsedNote back;
        std::string error;
        ASSERT_TRUE(ParseNote(text, &back, &error)) << c.name << ": " << error << "\n" << text;
        EXPECT_EQ(back.kind, NoteKind::Job) << c.name;
        EXPECT_EQ(back.job, c.job) << c.name << "\n" << text;
        // One field per line: the text has exactly as many lines as fields.
        EXPECT_EQ(testfiles::CountOf(text, "\n"), 11 + static_cast<int>(c.job.extra.size())) << c.name;
    }
}

struct ObservationCase {
    const char* name;
    Observation observation;
};

TEST(Notes, ObservationNotesReadBackExactly) {
    Observation oneAxis = FullObservation();
    oneAxis.distance.axisCount = 1;
    // Only the first value is written for one axis, so the second is zeroed here; a leftover value
    // would read back as 0 and fail the equality.
    oneAxis.distance.value[1] = 0;
    oneAxis.distance.unit = "in";
    Observation noDistance = FullObservation();
    // A default distance and a clockTo of 0 must read back as the same empty values.
    noDistance.distance = NoteDistance{};
    noDistance.clockTo = 0;
    Observation rounded = FullObservation();
    rounded.distance.value[0] = 0.1 + 0.2;  // kept to hundredths: 0.30
    const std::vector<ObservationCase> cases = {
        {"every field", FullObservation()},
        {"every field empty", Observation{}},
        {"one axis in inches", oneAxis},
        {"no distance, one clock", noDistance},
    };
    for (const ObservationCase& c : cases) {
        const std::string text = FormatObservationNote(c.observation);
        ParsedNote back;
        std::string error;
        ASSERT_TRUE(ParseNote(text, &back, &error)) << c.name << ": " << error << "\n" << text;
        EXPECT_EQ(back.kind, NoteKind::Observation) << c.name;
        EXPECT_EQ(back.observation, c.observation) << c.name << "\n" << text;
    }
    ParsedNote back;
    std::string error;
    ASSERT_TRUE(ParseNote(FormatObservationNote(rounded), &back, &error)) << error;
    // 0.1 + 0.2 is 0.30000000000000004 as a double. Written with two decimals, it reads back as
    // exactly 0.3, which is why it is checked apart from the exact round trips.
    EXPECT_EQ(back.observation.distance.value[0], 0.3);
}

TEST(Notes, APersonCanReadTheText) {
    // Keys come in a fixed order. Both axes share one line, split by "; ", each with its unit and
    // two decimals.
    EXPECT_EQ(FormatObservationNote(FullObservation()),
              "Kind: Observation\n"
              "Code: RTI\n"
              "Description: Root intrusion\n"
              "Distance: 12345.60 mm; -20.25 mm\n"
              "Clock from: 2\n"
              "Clock to: 4\n"
              "Extent: 30%\n"
              "Camera: PRIMARY\n"
              "Remark: fine roots\\r\\nat the joint\tleft side — 根 🌱\n"
              "Still: Main St-00.12.03.450-P-7-0.jpg\n");
    // An empty value is written as the key and colon with no trailing space.
    EXPECT_EQ(FormatJobNote(JobDetails{}),
              "Kind: Job\nDate:\nLocation:\nAsset:\nStart node:\nFinish node:\nDirection:\nMaterial:\nDiameter:\n"
              "Operator:\nRemarks:\n");
}

// Keys match without regard to capitals, and the byte-order mark, CRs and blank lines are skipped.
// "  3 " reads as 3 and "+1.5" is accepted. A backslash that starts no escape stays as typed, as
// in "C:\photos\a.jpg". The unknown "Weather" key goes to extra under its own spelling.
TEST(Notes, HandEditedNotesAreRead) {
    // A Windows editor: byte-order mark, CR LF, other capitals, no space
    // after a colon, a blank line, a key the program does not know.
    const std::string text =
        "\xEF\xBB\xBFkind: observation\r\nCODE:CRK\r\n\r\nclock FROM:  3 \r\nDistance: +1.5 m\r\n"
        "Weather: light rain\r\nRemark: see C:\\photos\\a.jpg\r\n";
    ParsedNote note;
    std::string error;
    ASSERT_TRUE(ParseNote(text, &note, &error)) << error;
    EXPECT_EQ(note.observation.code, "CRK");
    EXPECT_EQ(note.observation.clockFrom, 3);
    EXPECT_EQ(note.observation.distance.axisCount, 1);
    EXPECT_EQ(note.observation.distance.value[0], 1.5);
    EXPECT_EQ(note.observation.distance.unit, "m");
    EXPECT_EQ(note.observation.remark, "see C:\\photos\\a.jpg");
    ASSERT_EQ(note.observation.extra.size(), 1u);
    EXPECT_EQ(note.observation.extra[0], NoteField("Weather", "light rain"));
    // Saved again, the unknown key stays and the text reads back the same.
    ParsedNote again;
    // Formatting the edited observation and parsing it again gives an equal observation, so saving
    // a hand-edited note keeps its unknown keys.
    ASSERT_TRUE(ParseNote(FormatObservationNote(note.observation), &again, &error)) << error;
    EXPECT_EQ(again.observation, note.observation);
}

struct BadNote {
    const char* text;
    const char* reason;  // part of the error text
};

TEST(Notes, NotesThatCannotBeReadSayWhy) {
    const std::vector<BadNote> cases = {
        {"", "empty"},
        {"\n  \n", "empty"},
        {"Code: CRK\n", "line 1: the first line must be"},
        {"Kind: Memo\n", "line 1: \"Kind\" must be"},
        {"Kind: Job\nLocation MH 12\n", "line 2: not a \"Key: value\" line"},
        {"Kind: Job\n: value\n", "line 2: a value without a key"},
        {"Kind: Job\nAsset: A\nasset: B\n", "line 3: \"asset\" given twice"},
        {"Kind: Job\nKind: Job\n", "line 2: \"Kind\" given twice"},
        {"Kind: Job\nCode: CRK\n", "line 2: \"Code\" does not belong in a job note"},
        {"Kind: Observation\nRemarks: x\n", "\"Remarks\" does not belong in an observation"},
        {"Kind: Job\nDirection: downhill\n", "\"Direction\" must be"},
        {"Kind: Job\nDa\x01te: x\n", "line 2: a key with control characters"},
        {"Kind: Observation\nClock from: 13\n", "clock position from 1 to 12"},
        {"Kind: Observation\nClock to: two\n", "clock position from 1 to 12"},
        {"Kind: Observation\nDistance: 12 m; 3 ft\n", "different units"},
        {"Kind: Observation\nDistance: twelve m\n", "\"Distance\" must read like"},
        {"Kind: Observation\nDistance: 12.5 cm\n", "\"Distance\" must read like"},
        {"Kind: Observation\nDistance: 1e400 m\n", "\"Distance\" must read like"},
        {"Kind: Observation\nStill: ../../etc/passwd\n", "\"Still\" must be the name of a file"},
        {"Kind: Observation\nStill: ..\n", "\"Still\" must be the name of a file"},
        {"Kind: Observation\nRemark: caf\xE9\n", "not UTF-8 text"},
    };
    for (const BadNote& c : cases) {
        const std::string text = c.text;
        ParsedNote note;
        std::string error;
        EXPECT_FALSE(ParseNote(text, &note, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
    }
    // A NUL inside a value (the literal above ends at it).
    ParsedNote note;
    std::string error;
    // The explicit length 30 keeps the NUL and what follows: 18 bytes of Kind line and 9 of
    // "Remark: a", then the NUL, "b" and the newline. The whole error must equal "not UTF-8 text".
    EXPECT_FALSE(ParseNote(std::string("Kind: Observation\nRemark: a\0b\n", 30), &note, &error));
    EXPECT_EQ(error, "not UTF-8 text");
}

// ---- files ----------------------------------------------------------------------------

TEST(Notes, JobNoteIsWrittenReadAndEdited) {
    // The job note lives at time 0, camera 0, slot 0 with the Note type. Reading gives Missing
    // before any write and Ok after, and a second write replaces a readable note in place.
    TempFolder dir;
    const Path storage = dir.AsPath();
    JobDetails job;
    std::string error;
    EXPECT_EQ(ReadJobNote(storage, "Main St", &job, &error), NoteRead::Missing);

    ASSERT_TRUE(WriteJobNote(storage, "Main St", FullJob(), &error)) << error;
    EXPECT_EQ(ReadText(dir.File("Main St-00.00.00.000-N-0-0.txt")), FormatJobNote(FullJob()));
    ASSERT_EQ(ReadJobNote(storage, "Main St", &job, &error), NoteRead::Ok) << error;
    EXPECT_EQ(job, FullJob());

    job.operatorName = "A. N. Other";
    ASSERT_TRUE(WriteJobNote(storage, "Main St", job, &error)) << error;
    JobDetails edited;
    ASSERT_EQ(ReadJobNote(storage, "Main St", &edited, &error), NoteRead::Ok);
    EXPECT_EQ(edited.operatorName, "A. N. Other");
    // Only the note is there: no temporary file is left beside it.
    EXPECT_EQ(platform::ListFolder(storage).size(), 3u);
}

// The read reports the bad third line. The write then refuses, names the file in its error, logs
// under "WriteJobNote | " and leaves the hand-made bytes unchanged.
TEST(Notes, UnreadableJobNoteIsNeverOverwritten) {
    TempFolder dir;
    testsupport::LogCapture log;
    const std::string handMade = "Kind: Job\nLocation: MH 12\nsomething a person typed\n";
    WriteText(dir.File("Main St-00.00.00.000-N-0-0.txt"), handMade);
    JobDetails job;
    std::string error;
    EXPECT_EQ(ReadJobNote(dir.AsPath(), "Main St", &job, &error), NoteRead::Unreadable);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;

    EXPECT_FALSE(WriteJobNote(dir.AsPath(), "Main St", FullJob(), &error));
    EXPECT_NE(error.find("were not saved"), std::string::npos) << error;
    EXPECT_NE(error.find("Main St-00.00.00.000-N-0-0.txt could not be read"), std::string::npos) << error;
    EXPECT_EQ(ReadText(dir.File("Main St-00.00.00.000-N-0-0.txt")), handMade);
    EXPECT_TRUE(log.Contains("WriteJobNote | "));

    // An observation where the job note belongs is not replaced either.
    WriteText(dir.File("Main St-00.00.00.000-N-0-0.txt"), FormatObservationNote(FullObservation()));
    EXPECT_FALSE(WriteJobNote(dir.AsPath(), "Main St", FullJob(), &error));
    EXPECT_NE(error.find("it is an observation"), std::string::npos) << error;
}

TEST(Notes, ObservationsNeverOverwriteEachOther) {
    TempFolder dir;
    MediaEntry wanted;
    // The sub-millisecond part is dropped because names hold milliseconds, so the first note is
    // written at 61234000.
    wanted.time = 61'234'567;  // 00:01:01.234567
    wanted.cameraId = 7;
    wanted.cameraSlot = 1;
    std::vector<MediaEntry> written;
    for (int i = 0; i < 3; ++i) {
        Observation o = FullObservation();
        o.code = "C" + std::to_string(i);
        MediaEntry got;
        std::string error;
        // When a name is taken, the write moves on by one millisecond: 61235000, then 61236000.
        // got reports the entry actually used.
        ASSERT_TRUE(WriteObservationNote(dir.AsPath(), "Main St", wanted, o, &got, &error)) << error;
        written.push_back(got);
    }
    EXPECT_EQ(written[0].time, 61'234'000);
    EXPECT_EQ(written[1].time, 61'235'000);
    EXPECT_EQ(written[2].time, 61'236'000);
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].type, MediaType::Note);
        ParsedNote note;
        std::string error;
        // Reading each file through a name built from the returned entry checks that got matches
        // the file that was written.
        ASSERT_EQ(ReadNoteFile(Join(dir.AsPath(), MediaFileName("Main St", written[i])), &note, &error), NoteRead::Ok);
        EXPECT_EQ(note.observation.code, "C" + std::to_string(i));
    }

    // Never at the job note's name: time 0, camera 0, slot 0 moves on.
    MediaEntry zero;
    MediaEntry got;
    std::string error;
    ASSERT_TRUE(WriteObservationNote(dir.AsPath(), "Main St", zero, FullObservation(), &got, &error)) << error;
    EXPECT_EQ(got.time, 1000);
    EXPECT_TRUE(testfiles::Exists(dir.File("Main St-00.00.00.001-N-0-0.txt")));
    EXPECT_FALSE(testfiles::Exists(dir.File("Main St-00.00.00.000-N-0-0.txt")));
}

TEST(Notes, ObservationsThatCannotBeWrittenAsTheyAreAreRefused) {
    TempFolder dir;
    Observation nan = FullObservation();
    nan.distance.value[0] = std::nan("");
    Observation centimetres = FullObservation();
    centimetres.distance.unit = "cm";
    Observation clock = FullObservation();
    clock.clockTo = 13;
    Observation escape = FullObservation();
    escape.still = "../other/x.jpg";
    // Each observation is refused before anything is written, and each error starts with the same
    // prefix.
    for (const Observation& o : {nan, centimetres, clock, escape}) {
        MediaEntry got;
        std::string error;
        EXPECT_FALSE(WriteObservationNote(dir.AsPath(), "Main St", MediaEntry{}, o, &got, &error));
        EXPECT_EQ(error.rfind("The observation was not saved: ", 0), 0u) << error;
    }
    // The folder holding the single job note in JobNoteIsWrittenReadAndEdited counts three
    // entries, so two here means none of the four refused notes left a file.
    EXPECT_EQ(platform::ListFolder(dir.AsPath()).size(), 2u) << "nothing written";

    MediaEntry got;
    std::string error;
    EXPECT_FALSE(WriteObservationNote(Path(dir.File("missing")), "Main St", MediaEntry{}, FullObservation(), &got, &error));
    // Only the start of the observation error is fixed, because the rest of the name depends on
    // the entry used. The job note error names the whole path.
    EXPECT_EQ(error.rfind("Error saving to " + dir.File("missing") + "/Main St-", 0), 0u) << error;
    EXPECT_FALSE(WriteJobNote(Path(dir.File("missing")), "Main St", FullJob(), &error));
    EXPECT_EQ(error, "Error saving to " + dir.File("missing") + "/Main St-00.00.00.000-N-0-0.txt");
}

// The session holds a written job note, an observation at 5 s from camera 0x1A2B (6699 in
// decimal), and two hand-made files from that camera. One has clock 15; the other holds job text
// under an observation name. A file of session "Other" is mixed in.
TEST(Notes, SessionListsItsObservationsWithCodeAndDistance) {
    TempFolder dir;
    const Path storage = dir.AsPath();
    std::string error;
    ASSERT_TRUE(WriteJobNote(storage, "Job-7", FullJob(), &error));
    MediaEntry at;
    at.time = 5'000'000;
    at.cameraId = 0x1A2B;
    MediaEntry got;
    ASSERT_TRUE(WriteObservationNote(storage, "Job-7", at, FullObservation(), &got, &error));
    WriteText(dir.File("Job-7-00.00.09.000-N-6699-0.txt"), "Kind: Observation\nClock from: 15\n");
    WriteText(dir.File("Job-7-00.00.12.000-N-6699-1.txt"), FormatJobNote(FullJob()));
    WriteText(dir.File("Other-00.00.01.000-N-1-0.txt"), FormatObservationNote(FullObservation()));

    const std::vector<Session> sessions = ScanLibrary(storage);
    const Session* job7 = nullptr;
    for (const Session& s : sessions)
        if (s.name == "Job-7") job7 = &s;
    ASSERT_NE(job7, nullptr);
    // All four Job-7 notes land in one session despite the hyphen inside its name, and the file of
    // "Other" is not counted.
    ASSERT_EQ(job7->media.size(), 4u) << "the job note and three observation notes";
    for (const MediaEntry& e : job7->media) EXPECT_EQ(e.type, MediaType::Note);

    // The job note is left out. The other three come here in the order of their times: 5, 9 and 12
    // s. Unreadable ones stay in the list with their file name and error.
    const std::vector<SessionNote> observations = ListObservations(storage, *job7);
    ASSERT_EQ(observations.size(), 3u);
    EXPECT_TRUE(observations[0].readable);
    EXPECT_EQ(observations[0].entry, got);
    EXPECT_EQ(observations[0].observation.code, "RTI");
    EXPECT_EQ(observations[0].observation.distance, FullObservation().distance);
    EXPECT_FALSE(observations[1].readable);
    EXPECT_EQ(observations[1].fileName, "Job-7-00.00.09.000-N-6699-0.txt");
    EXPECT_NE(observations[1].error.find("line 2"), std::string::npos) << observations[1].error;
    EXPECT_FALSE(observations[2].readable);
    EXPECT_EQ(observations[2].error, "it holds job details, not an observation");

    // ReadSessionNotes keeps the job note too, first in this case.
    const std::vector<SessionNote> all = ReadSessionNotes(storage, *job7);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].kind, NoteKind::Job);
    EXPECT_TRUE(all[0].readable);
    EXPECT_EQ(all[0].job, FullJob());
}

TEST(Notes, TooLargeOrOddFilesAreUnreadable) {
    TempFolder dir;
    // A body of kMaxNoteFile_bytes characters plus the header exceeds the limit by the header's
    // length.
    WriteText(dir.File("big.txt"), "Kind: Job\nRemarks: " + std::string(kMaxNoteFile_bytes, 'x') + "\n");
    // A folder with a .txt name reads as Unreadable; only an absent path gives Missing.
    ASSERT_EQ(mkdir(dir.File("folder.txt").c_str(), 0755), 0);
    ParsedNote note;
    std::string error;
    EXPECT_EQ(ReadNoteFile(Path(dir.File("big.txt")), &note, &error), NoteRead::Unreadable);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(ReadNoteFile(Path(dir.File("folder.txt")), &note, &error), NoteRead::Unreadable);
    EXPECT_EQ(ReadNoteFile(Path(dir.File("none.txt")), &note, &error), NoteRead::Missing);
}

TEST(Notes, DistancesInMetres) {
    const struct {
        const char* unit;
        double value;
        double metres;
    } cases[] = {{"mm", 12345.6, 12.3456}, {"in", 100, 2.54}, {"m", 3.5, 3.5}, {"ft", 10, 3.048}};
    for (const auto& c : cases) {
        NoteDistance d;
        d.axisCount = 1;
        d.value[0] = c.value;
        d.unit = c.unit;
        double metres = 0;
        ASSERT_TRUE(DistanceInMetres(d, &metres)) << c.unit;
        EXPECT_NEAR(metres, c.metres, 1e-9) << c.unit;
    }
    double metres = 0;
    // A default distance has no axis, so there is nothing to convert and the call returns false.
    EXPECT_FALSE(DistanceInMetres(NoteDistance{}, &metres));
}

}  // namespace
