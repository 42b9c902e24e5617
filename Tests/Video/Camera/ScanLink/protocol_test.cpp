// Scan-link codecs and message handling without a network: COBS, the CRC-16,
// the request builders (byte-exact), and the receive side's checks, records
// and bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "Support/LogCapture.h"
#include "Video/Camera/ScanLink/ScanLinkTestUtil.h"
#include "Video/Camera/ScanLink.h"
#include "Video/Camera/ScanLinkProtocol.h"

namespace {

// Sizes the buffer for the worst case CobsEncodedMax allows for this input length, then trims it
// to the count CobsEncode reports, so cases can compare exact encodings byte for byte.
Bytes Encode(const Bytes& data) {
    Bytes out(CobsEncodedMax(data.size()));
    out.resize(CobsEncode(data.data(), data.size(), out.data()));
    return out;
}

// Each value is cast to uint8_t, so Range(1, 254) yields the 254 bytes 0x01..0xFE and Range(1,
// 255) yields 255 bytes ending in 0xFF.
Bytes Range(int from, int to) {  // from..to inclusive
    Bytes b;
    for (int v = from; v <= to; ++v) b.push_back(static_cast<uint8_t>(v));
    return b;
}

// Joins the parts in the order given, which is how the tables build encodings from a code byte, a
// run and a tail.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- COBS ----------------------------------------------------------------------

TEST(Cobs, KnownEncodings) {
    // A label for SCOPED_TRACE, the raw bytes, and the exact encoding those bytes must produce and
    // decode back from.
    struct Case {
        const char* label;
        Bytes data;
        Bytes encoded;
    };
    // In "zero inside", the code 03 covers the two bytes before the zero and stands for that zero,
    // and 02 covers the one byte after it. In "254 non-zero", a full block takes code FF and
    // implies no zero. With 255 bytes, the 255th byte needs a second block, 02 FF.
    const Case cases[] = {
        {"empty", {}, {0x01}},
        {"one zero", {0x00}, {0x01, 0x01}},
        {"two zeros", {0x00, 0x00}, {0x01, 0x01, 0x01}},
        {"zero inside", {0x11, 0x22, 0x00, 0x33}, {0x03, 0x11, 0x22, 0x02, 0x33}},
        {"no zero", {0x11, 0x22, 0x33, 0x44}, {0x05, 0x11, 0x22, 0x33, 0x44}},
        {"trailing zeros", {0x11, 0x00, 0x00, 0x00}, {0x02, 0x11, 0x01, 0x01, 0x01}},
        {"254 non-zero", Range(1, 254), Cat({{0xFF}, Range(1, 254)})},
        {"zero then 254", Cat({{0x00}, Range(1, 254)}), Cat({{0x01, 0xFF}, Range(1, 254)})},
        {"255 non-zero", Range(1, 255), Cat({{0xFF}, Range(1, 254), {0x02, 0xFF}})},
        {"254 then zero", Cat({Range(1, 254), {0x00}}), Cat({{0xFF}, Range(1, 254), {0x01, 0x01}})},
        {"position request", {0x20, 0x00, 0x20, 0x01, 0x8F, 0x1D}, {0x02, 0x20, 0x05, 0x20, 0x01, 0x8F, 0x1D}},
    };
    // Each case is checked in both directions, so a wrong encoder and a matching wrong decoder
    // cannot both pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Encode(c.data), c.encoded);
        // Four spare bytes let a decode that yields more than expected show up as a size mismatch
        // rather than be cut off at the expected length.
        Bytes decoded(c.data.size() + 4);
        decoded.resize(CobsDecode(c.encoded.data(), c.encoded.size(), decoded.data(), decoded.size()));
        EXPECT_EQ(decoded, c.data);
    }
}

// The fixed seed 1234 makes every failure reproducible.
TEST(Cobs, RandomRoundTripsIncludingLongNonZeroRuns) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255), nonZero(1, 255);
    // The lengths sit on and beside the 254-byte COBS block limit and its double (508..510), where
    // block codes change from FF to shorter ones.
    const size_t lengths[] = {1, 2, 253, 254, 255, 256, 508, 509, 510, 1000, 4096};
    for (size_t length : lengths) {
        // Each length runs four shapes: random bytes, no zeros, zero-separated runs of exactly
        // 254, and runs of 255 that overflow one block.
        for (int pattern = 0; pattern < 4; ++pattern) {
            Bytes data(length);
            for (size_t i = 0; i < length; ++i) {
                switch (pattern) {
                case 0:
                    data[i] = static_cast<uint8_t>(byte(rng));
                    break;  // zeros anywhere
                case 1:
                    data[i] = static_cast<uint8_t>(nonZero(rng));
                    break;  // no zero at all
                case 2:
                    // A zero at every i % 255 == 254 (index 254, 509, ...) leaves exactly 254
                    // non-zero bytes before each zero.
                    data[i] = (i % 255 == 254) ? 0 : static_cast<uint8_t>(nonZero(rng));
                    break;  // runs of 254
                default:
                    // A zero at every i % 256 == 255 leaves 255 non-zero bytes before each zero,
                    // one more than a block holds.
                    data[i] = (i % 256 == 255) ? 0 : static_cast<uint8_t>(nonZero(rng));
                    break;  // runs of 255
                }
            }
            SCOPED_TRACE("length " + std::to_string(length) + " pattern " + std::to_string(pattern));
            Bytes encoded = Encode(data);
            // The encoding must fit the bound callers size buffers with, and it must hold no zero
            // byte, because 0x00 is what separates frames on the wire.
            EXPECT_LE(encoded.size(), CobsEncodedMax(length));
            EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 0), 0);
            Bytes decoded(length);
            // ASSERT rather than EXPECT, since comparing contents after a wrong length would only
            // add noise.
            ASSERT_EQ(CobsDecode(encoded.data(), encoded.size(), decoded.data(), decoded.size()), length);
            EXPECT_EQ(decoded, data);
        }
    }
}

// 600 bytes of 0x5A are decoded with a capacity of only 256. The return value is still 600, the
// full decoded length, so callers detect truncation by comparing it with their capacity.
TEST(Cobs, DecodeNeverWritesPastCapacity) {
    Bytes data(600, 0x5A);
    Bytes encoded = Encode(data);
    // The 16 bytes past the 256 given as capacity are filled with 0xEE as sentinels; any write
    // past capacity would change them.
    Bytes out(256 + 16, 0xEE);
    EXPECT_EQ(CobsDecode(encoded.data(), encoded.size(), out.data(), 256), 600u);
    for (size_t i = 256; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    // A block that claims more bytes than follow decodes what is present.
    const uint8_t cut[] = {0x09, 0x41, 0x42};
    // The code 09 promises eight bytes but only 0x41 and 0x42 follow, so the decoder returns 2
    // instead of reading past the input.
    EXPECT_EQ(CobsDecode(cut, sizeof cut, out.data(), 256), 2u);
}

// ---- CRC-16 ----------------------------------------------------------------------

TEST(Crc16, CheckValueCoversRecordsAndSequence) {
    // These are the position request's records. The value 0x1D8F appears little-endian as 8F 1D at
    // the end of that request's wire bytes in the COBS table.
    const uint8_t records[] = {0x20, 0x00, 0x20, 0x01};
    EXPECT_EQ(ScanLinkCheckValue(records, 4, 0), 0x1D8F);
    // Same records, next sequence: a different value (the sequence is checked).
    EXPECT_NE(ScanLinkCheckValue(records, 4, 1), 0x1D8F);
    const uint8_t withSequence[] = {0x20, 0x00, 0x20, 0x01, 0x00, 0x00};
    // The check value equals the plain CRC from kCrc16Initial over the records followed by two
    // sequence bytes, here 00 00 for sequence 0.
    EXPECT_EQ(Crc16Update(kCrc16Initial, withSequence, 6), 0x1D8F);
    // From 0, one byte 0x01 shifts a single bit out of the top: the polynomial.
    const uint8_t one = 0x01;
    EXPECT_EQ(Crc16Update(0, &one, 1), 0x90D9);
}

// ---- the byte-exact examples (through the program's sending side) ---------------

// The link the examples run on, registered like a running ScanlinkProc's.
ScanLinkPort* examplePort = nullptr;

// Frames fed to the program's receive side, as the unit sends them.
void FeedProgram(ScanLinkRx& rx, const Bytes& wire) {
    // Answers the receive side queues go into the registered example port's tx, which is the queue
    // the example drains afterwards. examplePort is set only while a QueueExactMessages run has
    // its port registered.
    rx.Feed(wire.data(), wire.size(), examplePort->state, examplePort->tx, scanLinkLock);
}

// Each item id c gets 15 bytes of records, the same per-item size ItemRangeAnswersAreBounded
// multiplies by. a is c with the top bit set, so c = 4 gives a = 0x84.
Bytes ItemRequests(uint8_t c, uint8_t units) {
    const uint8_t a = static_cast<uint8_t>(c | 0x80);
    return {0xA6, 0x00, c, 0x24, c, 0x24, a, 0xB0, 0x00, c, units, 0xB0, 0x00, a, units};
}

// The action runs on a fresh receiver while the port is registered. messages holds the decoded
// records of each queued message, wire is compared only when non-empty, and check sees the port's
// state while the lock is held.
struct ExampleCase {
    const char* label;
    std::function<void(ScanLinkRx&)> action;
    std::vector<Bytes> messages;  // records of each queued message, in order
    Bytes wire;                   // exact bytes on the wire when given
    std::function<void(const ScanLinkState&)> check;
};

class ScanLinkExamples : public ::testing::TestWithParam<ExampleCase> {};

// The port is registered, the action runs, the whole queue is drained and checked, and the port is
// unregistered before it leaves scope.
TEST_P(ScanLinkExamples, QueueExactMessages) {
    const ExampleCase& c = GetParam();
    ScanLinkPort port;
    {
        std::lock_guard<std::mutex> lock(scanLinkLock);
        // RequestPositions, SetAxisPosition and the other free functions take no port argument;
        // their output reaches this port only through this registration, so it must come before
        // the action.
        RegisterScanLinkPort_locked(&port);
    }
    // Lets FeedProgram find the port without a parameter, because the action's signature only
    // carries the receiver.
    examplePort = &port;
    ScanLinkRx rx;
    c.action(rx);
    // One buffer of the queue's full capacity drains everything in a single take.
    Bytes wire(ScanLinkTx::kQueueCapacity);
    {
        std::lock_guard<std::mutex> lock(scanLinkLock);
        wire.resize(port.tx.TakeQueued_locked(wire.data(), wire.size()));
        // Each finished message advances the transmit sequence once from 0, so the sequence must
        // equal the number of messages expected.
        EXPECT_EQ(port.tx.Sequence_locked(), c.messages.size());
        // No records may be left in an unfinished message; everything the action queued must have
        // been closed into a frame.
        EXPECT_EQ(port.tx.MessageLength_locked(), 0u);
        if (c.check) c.check(port.state);
        UnregisterScanLinkPort_locked(&port);
    }
    examplePort = nullptr;
    // Decoding starts at sequence 0, the number the first queued message is checked against.
    std::vector<DecodedMessage> messages = DecodeFrames(wire, 0);
    ASSERT_EQ(messages.size(), c.messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].records, c.messages[i]) << "message " << i;
        EXPECT_TRUE(messages[i].checkMatches) << "message " << i;
    }
    if (!c.wire.empty()) {
        EXPECT_EQ(wire, c.wire);
    }
}

// Fixed-point values use divisor 65536. For example, 12.5 gives 819200 = 0x000C8000, sent
// little-endian as 00 80 0C 00. -2.50001 gives -163840.65..., truncated to -163840 = 0xFFFD8000,
// sent as 00 80 FD FF. 1e12 is clamped to 0x7FFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanLinkExamples,
    ::testing::Values(
        ExampleCase{"position request, sequence 0",
                    [](ScanLinkRx&) { RequestPositions(); },
                    {{0x20, 0x00, 0x20, 0x01}},
                    {0x02, 0x20, 0x05, 0x20, 0x01, 0x8F, 0x1D, 0x00},
                    nullptr},
        ExampleCase{"wrong check value answered with [01 lo hi], next good frame accepted",
                    [](ScanLinkRx& rx) {
                        // This frame carries a wrong check value. It is rejected and answered with
                        // [01 00 00], which names the sequence the receiver still expects, 0.
                        FeedProgram(rx, FrameMessage({0x21, 0x00, 0x00, 0x00, 0x02, 0x00}, 0, 0x8000));
                        // The rejected frame did not advance the receive sequence, so this good
                        // frame reuses sequence 0. Its value bytes 00 00 03 00 set axis 0 to
                        // 0x30000, which is 3.0.
                        FeedProgram(rx, FrameMessage({0x21, 0x00, 0x00, 0x00, 0x03, 0x00}, 0));
                    },
                    {{0x01, 0x00, 0x00}},
                    {},
                    [](const ScanLinkState& s) { EXPECT_EQ(s.axisPosition[0].raw, 0x30000); }},
        ExampleCase{"type 169, count 3 from id 4: items 4, 5, 6 in one message",
                    [](ScanLinkRx& rx) {
                        // The A1 record sets units to 2, which each item request then carries. The
                        // A9 record gives axis 1, first id 4 and count 3, which expands to one
                        // message holding items 4, 5 and 6.
                        FeedProgram(rx, FrameMessage({0xA1, 0x00, 0x02, 0x00, 0xA9, 0x00, 0x01, 0x04, 0x03}, 0));
                    },
                    {Cat({ItemRequests(4, 2), ItemRequests(5, 2), ItemRequests(6, 2)})},
                    {},
                    [](const ScanLinkState& s) {
                        EXPECT_EQ(s.axisItems[1].first, 4);
                        EXPECT_EQ(s.axisItems[1].count, 3);
                    }},
        ExampleCase{"counts 12.5 sent as 819200",
                    [](ScanLinkRx&) { SetItemScale(3, 12.5); },
                    {{0xB1, 0x00, 0x03, 0x00, 0x80, 0x0C, 0x00}},
                    {},
                    nullptr},
        ExampleCase{"zero sent as a type-33 record with value 0",
                    [](ScanLinkRx&) { SetAxisPosition(1, 0.0); },
                    {{0x21, 0x01, 0x00, 0x00, 0x00, 0x00}},
                    {},
                    nullptr},
        ExampleCase{"auto scale sends 0",
                    [](ScanLinkRx&) { SetItemScale(0x81, 0); },
                    {{0xB1, 0x00, 0x81, 0, 0, 0, 0}},
                    {},
                    nullptr},
        ExampleCase{"negative position truncated toward 0",
                    [](ScanLinkRx&) { SetAxisPosition(0, -2.50001); },
                    {{0x21, 0x00, 0x00, 0x80, 0xFD, 0xFF}},
                    {},
                    nullptr},
        ExampleCase{"position beyond int32 is clamped",
                    [](ScanLinkRx&) { SetAxisPosition(0, 1e12); },
                    {{0x21, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}},
                    {},
                    nullptr},
        ExampleCase{"position 1.5 set under the lock",
                    [](ScanLinkRx&) {
                        // The _locked variant called under scanLinkLock must queue the same record
                        // as the unlocked call. 1.5 × 65536 = 98304 = 0x00018000, sent as 00 80 01
                        // 00.
                        std::lock_guard<std::mutex> lock(scanLinkLock);
                        SetAxisPosition_locked(0, 1.5);
                    },
                    {{0x21, 0x00, 0x00, 0x80, 0x01, 0x00}},
                    {},
                    nullptr},
        ExampleCase{"units inches", [](ScanLinkRx&) { SetUnits(3); }, {{0xA1, 0x00, 0x03, 0x00}}, {}, nullptr},
        ExampleCase{"axis source auxiliary input",
                    [](ScanLinkRx&) { SetAxisSource(1, 0x82); },
                    {{0xAF, 0x00, 0x01, 0x82}},
                    {},
                    nullptr},
        ExampleCase{"refresh, then positions with the next sequence",
                    [](ScanLinkRx&) {
                        // The refresh fills one message with requests for both axes, so the
                        // position request that follows gets the next sequence, 1, in a second
                        // message.
                        RequestRefresh();
                        RequestPositions();
                    },
                    {{0xA0, 0x00, 0xA4, 0x00, 0x00, 0xA4, 0x00, 0x01, 0xA8, 0x00, 0x00,
                      0xA8, 0x00, 0x01, 0xAE, 0x00, 0x00, 0x00, 0xAE, 0x00, 0x01, 0x00},
                     {0x20, 0x00, 0x20, 0x01}},
                    {},
                    nullptr}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) { return "case" + std::to_string(info.index); });

// Also checks that a full queue drops whole messages, that partial takes are allowed, and that
// messages are split at 128 bytes.
TEST(ScanLinkTxQueue, FullQueueDropsWholeMessagesAndKeepsCounting) {
    ScanLinkTx tx;
    // Position requests take 8 bytes each on the wire (and need 8 free): 32 fit in 256.
    for (int i = 0; i < 40; ++i) tx.QueuePositionRequest_locked();
    EXPECT_EQ(tx.QueuedLength_locked(), 256u);
    // Dropped messages do not consume sequence numbers, so the sequence stays in step with what
    // the unit actually receives.
    EXPECT_EQ(tx.Sequence_locked(), 32);  // dropped messages are not counted
    Bytes wire(1024);
    // A take may stop in the middle of a frame: 100 bytes leave, and the remaining 156 stay
    // queued.
    wire.resize(tx.TakeQueued_locked(wire.data(), 100));
    EXPECT_EQ(wire.size(), 100u);
    EXPECT_EQ(tx.QueuedLength_locked(), 156u);
    // A record that no longer fits the 128-byte message closes it first.
    const uint8_t two = 0x02;
    // The first 128 one-byte records fill the message, the 129th closes it and starts a new one,
    // so 130 − 128 = 2 records remain open.
    for (int i = 0; i < 130; ++i) tx.AppendRecord_locked(&two, 1);
    EXPECT_EQ(tx.MessageLength_locked(), 2u);
}

// ---- the queue across connections ---------------------------------------------------

// One link's sending side through the steps of a connection: messages leave
// (Send), the unit answers (Answer, through the receive side's record
// handling), the connection ends (Close).
struct LinkSteps {
    ScanLinkTx tx;
    // Zero-initialized, so Answer starts from an empty state just as a new connection would.
    ScanLinkState state{};

    // Taking bytes from the queue counts as sending them. That is what moves commands into the
    // unacknowledged set, and a short count leaves a frame half sent. The local buffer caps any
    // larger request at kQueueCapacity.
    void Send(size_t bytes = ScanLinkTx::kQueueCapacity) {
        uint8_t out[ScanLinkTx::kQueueCapacity];
        tx.TakeQueued_locked(out, bytes < sizeof out ? bytes : sizeof out);
    }
    // Skips framing and check values: the records go straight to the record handler with this
    // link's state and tx, as if an accepted message had arrived.
    void Answer(const Bytes& records) { ApplyScanLinkMessage_locked(records.data(), records.size(), state, tx); }
    // The unit's answer to a refresh: device bytes, names, ranges, sources.
    void AnswerRefresh() {
        Bytes name0 = {0xA5, 0x00, 0x00, 'C', 'r', 'a', 'w', 'l', 'e', 'r'};
        // Pads to 23 bytes, the 3-byte A5 header plus the 20-byte name field that `text` also
        // builds in the receive tests.
        name0.resize(23, 0);
        // This complete answer, with units, name and source records, is what acknowledges commands
        // that were sent before the refresh it answers.
        Answer(Cat({{0xA1, 0x00, 0x02, 0x01}, name0, {0xAF, 0x00, 0x00, 0x00}}));
    }
    void Zero(int axis) { tx.QueueSetAxisPosition_locked(axis, 0); }
    void Position(int axis, int32_t fixed) { tx.QueueSetAxisPosition_locked(axis, fixed); }
    void Units(int units) { tx.QueueSetUnits_locked(units); }
    // What the next connection gets first, decoded; every message must check
    // against the sequence the unit counts from 0.
    std::vector<Bytes> Queued() {
        // Drains the whole queue as the first write of the next connection would, and decodes it
        // from sequence 0, since the sequence restarts at 0 after a close.
        Bytes wire(ScanLinkTx::kQueueCapacity);
        wire.resize(tx.TakeQueued_locked(wire.data(), wire.size()));
        std::vector<Bytes> records;
        for (const DecodedMessage& m : DecodeFrames(wire, 0)) {
            EXPECT_TRUE(m.checkMatches);
            records.push_back(m.records);
        }
        return records;
    }
};

// Expected records for the commands the cases use: position 0 on axis 0, position 0 on axis 1, and
// units 3.
const Bytes kZero0 = {0x21, 0x00, 0, 0, 0, 0};
const Bytes kZero1 = {0x21, 0x01, 0, 0, 0, 0};
const Bytes kInches = {0xA1, 0x00, 0x03, 0x00};

// steps must leave the connection closed; next lists the records of each message, one command per
// message.
struct QueueCase {
    const char* label;
    std::function<void(LinkSteps&)> steps;  // ends with the connection closed
    std::vector<Bytes> next;                // what the next connection sends first
    int kept;                               // commands kept at the last close
};
// ctest names each case by its label.
void PrintTo(const QueueCase& c, std::ostream* out) { *out << c.label; }

class ScanLinkQueueAcrossConnections : public ::testing::TestWithParam<QueueCase> {};

TEST_P(ScanLinkQueueAcrossConnections, WhatTheNextConnectionSends) {
    const QueueCase& c = GetParam();
    LinkSteps link;
    int kept = -1;
    c.steps(link);
    // The steps already closed the connection, so this second close must report the same kept
    // count and change nothing.
    kept = link.tx.ConnectionClosed_locked();  // closing twice changes nothing
    EXPECT_EQ(kept, c.kept) << c.label;
    // After a close, every kept command is back in the queue, none is awaiting acknowledgement,
    // and no message is left open.
    EXPECT_EQ(link.tx.CommandsQueued_locked(), c.kept) << c.label;
    EXPECT_EQ(link.tx.CommandsUnacknowledged_locked(), 0) << c.label;
    EXPECT_EQ(link.tx.MessageLength_locked(), 0u) << c.label;
    // One message per kept command, numbered from 0, so the sequence equals the number of expected
    // messages.
    EXPECT_EQ(link.tx.Sequence_locked(), c.next.size()) << c.label;
    EXPECT_EQ(link.Queued(), c.next) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanLinkQueueAcrossConnections,
    ::testing::Values(
        QueueCase{"queued at the drop: commands kept in order, requests dropped",
                  [](LinkSteps& l) {
                      // The position request, refresh and resync are dropped at the close; only
                      // the Zero and the Units command survive, in the order they were made.
                      l.tx.QueuePositionRequest_locked();
                      l.Zero(0);
                      l.tx.QueueRefresh_locked();
                      l.tx.QueueResync_locked(7);
                      l.Units(3);
                      EXPECT_EQ(l.tx.ConnectionClosed_locked(), 2);
                  },
                  {kZero0, kInches},
                  2},
        QueueCase{"sent, not acknowledged: again, ahead of those made since",
                  [](LinkSteps& l) {
                      l.Zero(0);
                      l.tx.QueuePositionRequest_locked();
                      // The Zero leaves in this send and now waits for an acknowledgement. The
                      // position request that left with it is not tracked.
                      l.Send();
                      EXPECT_EQ(l.tx.CommandsUnacknowledged_locked(), 1);
                      l.Units(3);  // made after the Zero left, before the drop
                      l.tx.ConnectionClosed_locked();
                      // A command made while the link is down goes behind the resent Zero and the
                      // Units command made before the drop.
                      l.Zero(1);  // made while the link is down
                  },
                  {kZero0, kInches, kZero1},
                  3},
        QueueCase{"acknowledged by the answer to a later refresh: not again",
                  [](LinkSteps& l) {
                      l.Zero(0);
                      l.tx.QueueRefresh_locked();
                      l.Send();
                      // A record that matches the sent position does not acknowledge it; only the
                      // answer to a refresh sent after the command does.
                      l.Answer(Cat({{0x21, 0x00, 0, 0, 0, 0}}));  // looks like its answer: not enough
                      EXPECT_EQ(l.tx.CommandsUnacknowledged_locked(), 1);
                      l.AnswerRefresh();
                      EXPECT_EQ(l.tx.CommandsUnacknowledged_locked(), 0);
                      l.Units(3);
                      // The Units command leaves but is never acknowledged, so it is the only
                      // command kept.
                      l.Send();
                      l.tx.ConnectionClosed_locked();
                  },
                  {kInches},
                  1},
        QueueCase{"a refresh sent before the command proves nothing",
                  [](LinkSteps& l) {
                      l.tx.QueueRefresh_locked();
                      l.Send();
                      l.Zero(0);
                      l.Send();
                      // This refresh was sent before the Zero, so its answer cannot prove the Zero
                      // arrived.
                      l.AnswerRefresh();  // the earlier refresh's answer
                      // A refresh answer with no refresh pending acknowledges nothing either.
                      l.AnswerRefresh();  // an answer for no refresh sent
                      l.tx.ConnectionClosed_locked();
                  },
                  {kZero0},
                  1},
        QueueCase{"a refresh in the command's own message acknowledges it",
                  [](LinkSteps& l) {
                      const uint8_t name[] = {0xA4, 0x00, 0x00};
                      // The records are appended by hand so that the position record and a name
                      // request share a single message.
                      l.tx.AppendRecord_locked(kZero0.data(), kZero0.size());
                      l.tx.AppendRecord_locked(name, sizeof name);
                      l.tx.FinishMessage_locked();
                      l.Send();
                      // The answer to a refresh that travelled in the command's own message
                      // acknowledges the command, so nothing is kept.
                      l.AnswerRefresh();
                      l.tx.ConnectionClosed_locked();
                  },
                  {},
                  0},
        QueueCase{"half sent: sent again whole, without the echo sharing its message",
                  [](LinkSteps& l) {
                      // A lone echo request waits in the open message, so the Zero joins the same
                      // message behind it.
                      l.Answer({0x02});  // the unit's echo request joins the next message
                      l.Zero(0);
                      // Only 3 bytes of the frame leave. The command is still counted as queued
                      // rather than sent, and on close it is requeued alone, without the echo.
                      l.Send(3);
                      EXPECT_EQ(l.tx.CommandsQueued_locked(), 1);
                      l.tx.ConnectionClosed_locked();
                  },
                  {kZero0},
                  1},
        QueueCase{"two drops before it is acknowledged: still once",
                  [](LinkSteps& l) {
                      l.Zero(0);
                      l.Send();
                      l.tx.ConnectionClosed_locked();
                      // This send stands for the next connection's first write. The second close
                      // must not keep the command twice.
                      l.Send();  // the next connection sends it, and drops too
                      l.tx.ConnectionClosed_locked();
                  },
                  {kZero0},
                  1},
        QueueCase{"acknowledged on the second connection: gone",
                  [](LinkSteps& l) {
                      l.Zero(0);
                      l.Send();
                      l.tx.ConnectionClosed_locked();
                      l.tx.QueueRefresh_locked();
                      l.Send();
                      // The refresh was sent after the resent Zero, so its answer acknowledges the
                      // Zero and nothing is kept.
                      l.AnswerRefresh();
                      l.tx.ConnectionClosed_locked();
                  },
                  {},
                  0},
        QueueCase{"beyond 16 sent and unacknowledged, the oldest counts as delivered",
                  [](LinkSteps& l) {
                      for (int i = 1; i <= 20; ++i) {
                          // i << 16 is i in the divisor-65536 fixed point, so the value bytes read
                          // 00 00 i 00.
                          l.Position(0, i << 16);
                          l.Send();
                      }
                      // Only 16 sent commands are tracked. Positions 1 to 4 are pushed out and
                      // treated as delivered, so 5 to 20 are resent.
                      EXPECT_EQ(l.tx.CommandsUnacknowledged_locked(), 16);
                      l.tx.ConnectionClosed_locked();
                  },
                  [] {
                      std::vector<Bytes> last16;
                      for (int i = 5; i <= 20; ++i) last16.push_back({0x21, 0x00, 0, 0, static_cast<uint8_t>(i), 0});
                      return last16;
                  }(),
                  16}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return "case" + std::to_string(info.index); });

// While the link is down the queue fills with commands: the newest give way
// (as any message does to a full queue), each with a WARN line naming it,
// and the oldest go out in order on the next connection.
TEST(ScanLinkQueueAcrossConnectionsFull, TheNewestCommandsAreDroppedAndLogged) {
    testsupport::LogCapture log;
    LinkSteps link;
    int queued = 0;
    // QueueSetAxisPosition_locked reports whether the command fit. The bounds only require that
    // some, but not all, of the 40 commands fit.
    for (int i = 1; i <= 40; ++i) queued += link.tx.QueueSetAxisPosition_locked(1, i << 16) ? 1 : 0;
    ASSERT_GT(queued, 20);
    ASSERT_LT(queued, 40);
    // Each dropped command logs exactly one WARN line.
    EXPECT_EQ(log.Count("WARN : FinishMessage | outgoing queue full, crawler command dropped"), 40 - queued);
    // The newest command, position 40, is among those dropped.
    EXPECT_TRUE(log.Contains("crawler command dropped (axis 1 position 40.00)")) << log.Text();
    // The last command that fit is never named, so the drops are exactly the commands after it.
    EXPECT_FALSE(log.Contains("(axis 1 position " + std::to_string(queued) + ".00)")) << log.Text();
    // Requests that find the queue full go silently.
    link.tx.QueuePositionRequest_locked();
    link.tx.QueueRefresh_locked();
    // The request and refresh found the queue full but added no log lines.
    EXPECT_EQ(log.Count("FinishMessage"), 40 - queued);
    // A drop keeps them all (a position request made room for none).
    EXPECT_EQ(link.tx.ConnectionClosed_locked(), queued);
    const std::vector<Bytes> next = link.Queued();
    ASSERT_EQ(next.size(), static_cast<size_t>(queued));
    for (int i = 0; i < queued; ++i)
        EXPECT_EQ(next[static_cast<size_t>(i)], (Bytes{0x21, 0x01, 0, 0, static_cast<uint8_t>(i + 1), 0})) << i;
}

// ---- receive side ---------------------------------------------------------------------

class ScanLinkReceive : public ::testing::Test {
protected:
    // Every field starts at 0. A divisor of 0 is how the checks tell that no value has arrived.
    void SetUp() override { memset(&state, 0, sizeof state); }

    // Uses the fixture's own mutex rather than scanLinkLock, since nothing here is registered.
    ScanLinkRx::Result Feed(const Bytes& wire) { return rx.Feed(wire.data(), wire.size(), state, tx, lock); }

    // Messages queued for sending since the last call, decoded.
    std::vector<DecodedMessage> Sent() {
        Bytes wire(ScanLinkTx::kQueueCapacity);
        wire.resize(tx.TakeQueued_locked(wire.data(), wire.size()));
        std::vector<DecodedMessage> m = DecodeFrames(wire, sentSequence);
        // Later calls decode from the sequence the transmitter has reached, so each call checks
        // its messages against the right numbers.
        sentSequence = tx.Sequence_locked();
        return m;
    }

    std::mutex lock;
    ScanLinkState state;
    ScanLinkTx tx;
    ScanLinkRx rx;
    uint16_t sentSequence = 0;
};

TEST_F(ScanLinkReceive, WrongCheckValueIsAnsweredAndTheNextGoodFrameAccepted) {
    // Frames with sequences 0 to 4 each carry value 1 for axis 0; each acceptance advances the
    // receive sequence by one.
    for (uint16_t s = 0; s < 5; ++s) EXPECT_EQ(Feed(FrameMessage({0x21, 0x00, 1, 0, 0, 0}, s)).accepted, 1);
    ASSERT_EQ(rx.Sequence(), 5);

    // Corrupt check value: [01 05 00] is queued, nothing applied or counted.
    ScanLinkRx::Result r = Feed(FrameMessage({0x21, 0x00, 0x00, 0x00, 0x07, 0x00}, 5, 0x0100));
    // The rejected frame is counted, nothing it carries is applied, and the sequence stays at 5.
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(state.axisPosition[0].raw, 1);
    EXPECT_EQ(rx.Sequence(), 5);
    std::vector<DecodedMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The answer names the expected sequence 5, low byte first: 05 00.
    EXPECT_EQ(sent[0].records, (Bytes{0x01, 0x05, 0x00}));
    EXPECT_TRUE(sent[0].checkMatches);

    // A frame counted with the wrong sequence fails the same way.
    EXPECT_EQ(Feed(FrameMessage({0x21, 0x00, 0x00, 0x00, 0x07, 0x00}, 6)).rejected, 1);
    // A frame with a good check computed over the wrong sequence 6 gets the same answer, naming 5.
    EXPECT_EQ(Sent()[0].records, (Bytes{0x01, 0x05, 0x00}));

    // The good frame with sequence 5 is accepted.
    EXPECT_EQ(Feed(FrameMessage({0x21, 0x00, 0x00, 0x00, 0x07, 0x00}, 5)).accepted, 1);
    // 0x70000 = 7 × 65536, so the position reads 7.0.
    EXPECT_EQ(state.axisPosition[0].raw, 0x70000);
    EXPECT_EQ(state.axisPosition[0].divisor, 65536);
    EXPECT_EQ(rx.Sequence(), 6);
    // An accepted frame queues no answer.
    EXPECT_TRUE(Sent().empty());
}

// At 15 bytes per item, 8 items take 120 bytes and a 9th would take 135, more than a 128-byte
// message holds. Ids start 125 with count 8 keeps only 125..127, which is 3 items.
TEST_F(ScanLinkReceive, ItemRangeAnswersAreBounded) {
    struct Case {
        Bytes record;
        int axis, storedFirst, storedCount;
        size_t messages;  // queued
    };
    const Case cases[] = {
        {{0xA9, 0x00, 0x01, 0x00, 0x08}, 1, 0, 8, 1},    // 8 items fill one message
        {{0xA9, 0x00, 0x01, 0x00, 0xFF}, 1, 0, 8, 1},    // 255 listed: the first 8
        {{0xA9, 0x00, 0x00, 0x7D, 0x08}, 0, 125, 3, 1},  // ids stop below 128
        {{0xA9, 0x00, 0x00, 0xF0, 0x20}, 0, 240, 0, 0},  // auxiliary ids only: nothing
        {{0xA9, 0x00, 0x00, 0x02, 0x00}, 0, 2, 0, 0},    // count 0: stored, nothing sent
        {{0xA9, 0x00, 0x02, 0x00, 0x03}, -1, 0, 0, 0},   // axis 2 does not exist
    };
    // Each case's frame must use the next sequence, since every accepted frame advances the
    // receiver's.
    uint16_t s = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.record));
        memset(&state, 0, sizeof state);
        EXPECT_EQ(Feed(FrameMessage(c.record, s++)).accepted, 1);
        std::vector<DecodedMessage> sent = Sent();
        EXPECT_EQ(sent.size(), c.messages);
        if (c.axis >= 0) {
            EXPECT_EQ(state.axisItems[c.axis].first, c.storedFirst);
            EXPECT_EQ(state.axisItems[c.axis].count, c.storedCount);
            if (c.messages) {
                EXPECT_EQ(sent[0].records.size(), static_cast<size_t>(15 * c.storedCount));
            }
        } else {
            // With a nonexistent axis, neither axis table gets any items.
            EXPECT_EQ(state.axisItems[0].count + state.axisItems[1].count, 0);
        }
    }
}

TEST_F(ScanLinkReceive, RecordsFillTheStateAndBadRecordsAreDropped) {
    // Builds a 20-byte zero-padded name field; strnlen caps the copy at 20, so a 20-character name
    // has no terminating zero.
    auto text = [](const char* t) {
        Bytes b(20, 0);
        memcpy(b.data(), t, strnlen(t, 20));
        return b;
    };
    struct Case {
        const char* label;
        Bytes records;
        std::function<void(const ScanLinkState&)> check;
    };
    const Case cases[] = {
        {"positions and values",
         {0x21, 0x01, 0x00, 0x80, 0xFF, 0xFF, 0x25, 0x83, 0x10, 0, 0, 0},
         [](const ScanLinkState& s) {
             // Value bytes 00 80 FF FF give 0xFFFF8000 = -32768, and -32768 / 65536 = -0.5.
             EXPECT_EQ(s.axisPosition[1].raw, -32768);
             EXPECT_DOUBLE_EQ(ScanLinkValueOf(s.axisPosition[1]), -0.5);
             EXPECT_EQ(s.itemValue[0x83].raw, 16);
         }},
        {"names, source and scale",
         Cat({{0xA5, 0x00, 0x00},
              text("Crawler"),
              {0xA7, 0x00, 0x07},
              text("12345678901234567890"),
              {0xAF, 0x00, 0x01, 0x82, 0xB1, 0x00, 0x05, 0x00, 0x80, 0x0C, 0x00}}),
         [](const ScanLinkState& s) {
             EXPECT_STREQ(s.axisName[0], "Crawler");
             EXPECT_STREQ(s.itemName[7], "12345678901234567890");  // no zero byte: all 20
             EXPECT_EQ(s.axisSource[1], 0x82);
             // The B1 record for item 5 carries value bytes 00 80 0C 00, which is 819200.
             EXPECT_EQ(s.itemScale[5], 819200);
         }},
        {"indices beyond the tables are ignored",
         Cat({{0x21, 0x02, 1, 0, 0, 0, 0xA5, 0x00, 0x02},
              text("X"),
              {0xA7, 0x00, 0x08},
              text("Y"),
              {0xAF, 0x00, 0x05, 0x01, 0x21, 0x00, 9, 0, 0, 0}}),
         [](const ScanLinkState& s) {
             // Records with out-of-range indices are skipped by their length, so the final
             // position record after them is still applied.
             EXPECT_EQ(s.axisPosition[0].raw, 9);  // parsing went on past them
             EXPECT_EQ(s.axisSource[0] + s.axisSource[1], 0);
         }},
        {"unknown type ends the message",
         {0x21, 0x00, 5, 0, 0, 0, 0x04, 0x21, 0x01, 6, 0, 0, 0},
         [](const ScanLinkState& s) {
             EXPECT_EQ(s.axisPosition[0].raw, 5);
             // A divisor still at 0 shows that axis 1 never received a value.
             EXPECT_EQ(s.axisPosition[1].divisor, 0);
         }},
        {"record past the end is dropped",
         {0x21, 0x00, 5, 0, 0, 0, 0x21, 0x01, 6, 0},
         [](const ScanLinkState& s) {
             EXPECT_EQ(s.axisPosition[0].raw, 5);
             EXPECT_EQ(s.axisPosition[1].divisor, 0);
         }},
        {"extended type (second byte not 0) ends the message",
         {0xA1, 0x80, 0x03, 0x00, 0x21, 0x00, 5, 0, 0, 0},
         [](const ScanLinkState& s) {
             // Both the units record and the position record after it are ignored.
             EXPECT_EQ(s.units, 0);
             EXPECT_EQ(s.axisPosition[0].divisor, 0);
         }},
    };
    uint16_t s = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        memset(&state, 0, sizeof state);
        EXPECT_EQ(Feed(FrameMessage(c.records, s++)).accepted, 1);
        c.check(state);
    }
}

TEST_F(ScanLinkReceive, SequenceAndEchoRecords) {
    // [01 34 12] sets the transmit sequence; [02] is echoed with the next message.
    Feed(FrameMessage({0x01, 0x34, 0x12, 0x02}, 0));
    // The 01 record sets the transmit sequence low byte first: 34 12 gives 0x1234.
    EXPECT_EQ(tx.Sequence_locked(), 0x1234);
    // The 02 record is echoed as a one-byte record waiting in the open message.
    EXPECT_EQ(tx.MessageLength_locked(), 1u);
    tx.QueuePositionRequest_locked();
    sentSequence = 0x1234;
    std::vector<DecodedMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The position request joins the message the echo opened, behind it.
    EXPECT_EQ(sent[0].records, (Bytes{0x02, 0x20, 0x00, 0x20, 0x01}));
    EXPECT_TRUE(sent[0].checkMatches);
}

TEST_F(ScanLinkReceive, FramingEdgeCases) {
    // Empty frames and a message shorter than its check value are skipped.
    ScanLinkRx::Result r = Feed({0x00, 0x00, 0x02, 0x11, 0x00, 0x00});
    EXPECT_EQ(r.accepted + r.rejected, 0);
    EXPECT_TRUE(Sent().empty());

    // A message fed one byte at a time is put together across calls.
    Bytes frame = FrameMessage({0x21, 0x00, 3, 0, 0, 0}, 0);
    int accepted = 0;
    // The frame is fed one byte at a time and counts as accepted only once, when its delimiter
    // arrives.
    for (uint8_t b : frame) accepted += Feed({b}).accepted;
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(state.axisPosition[0].raw, 3);

    // Two messages in one read.
    Bytes two = Cat({FrameMessage({0x21, 0x00, 4, 0, 0, 0}, 1), FrameMessage({0x21, 0x01, 5, 0, 0, 0}, 2)});
    EXPECT_EQ(Feed(two).accepted, 2);
    EXPECT_EQ(state.axisPosition[1].raw, 5);

    // A frame longer than the accumulator (decodes to 300 bytes) fails its
    // check and is answered; nothing past the accumulator is written.
    Bytes longRecords(298, 0x02);
    r = Feed(FrameMessage(longRecords, 3));
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(Sent().back().records, (Bytes{0x01, 0x03, 0x00}));

    // Endless bytes without a 0 are discarded in bounded memory and answered
    // once; the next good frame is accepted.
    Bytes junk(3000, 0x41);
    r = Feed(junk);
    r = Feed(junk);
    r = Feed({0x41, 0x00});
    // More than 6000 bytes without a delimiter produce only one answer in total.
    EXPECT_EQ(Sent().size(), 1u);
    // The discarded junk did not advance the sequence, so 3 is still the one expected.
    EXPECT_EQ(Feed(FrameMessage({0x21, 0x00, 6, 0, 0, 0}, 3)).accepted, 1);
    EXPECT_EQ(state.axisPosition[0].raw, 6);
}

}  // namespace

namespace {

// The shown position of an axis: two decimals, half away from zero, the unit
// text, and "--" until a position has arrived.
TEST(ScanLinkShownPosition, TwoDecimalsHalfAwayFromZeroAndUnits) {
    // Values are raw over divisor, with divisor kScanLinkDivisor for real positions. With divisor
    // 0, raw 0 shows "--" and any other raw value is shown as it is.
    struct Case {
        ScanLinkValue value;
        int32_t units;
        const char* text;
    } cases[] = {
        {{0, 0}, kScanLinkUnitsMm, "-- mm"},
        {{0, 0}, kScanLinkUnitsInch, "-- in"},
        {{0, kScanLinkDivisor}, kScanLinkUnitsMm, "0.00 mm"},  // a real zero position
        {{73728, kScanLinkDivisor}, kScanLinkUnitsMm, "1.13 mm"},   // 1.125: the half goes up
        {{-73728, kScanLinkDivisor}, kScanLinkUnitsMm, "-1.13 mm"},  // and away from zero below it
        {{81920, kScanLinkDivisor}, kScanLinkUnitsInch, "1.25 in"},
        {{65863, kScanLinkDivisor}, kScanLinkUnitsMm, "1.00 mm"},  // 1.00499...
        {{12345, 0}, kScanLinkUnitsMm, "12345.00 mm"},           // no divisor: the raw value
        {{static_cast<int64_t>(INT32_MIN), kScanLinkDivisor}, kScanLinkUnitsMm, "-32768.00 mm"},
    };
    // For example, 73728 / 65536 = 1.125, shown as 1.13. 65863 / 65536 = 1.00499..., shown as
    // 1.00. INT32_MIN / 65536 = -32768.
    for (const Case& c : cases)
        EXPECT_EQ(ScanLinkPositionText(c.value, c.units), c.text) << c.value.raw << "/" << c.value.divisor;
    // The rounded number follows the same half-away-from-zero rule as the shown text.
    EXPECT_DOUBLE_EQ(ScanLinkRoundedValue({73728, kScanLinkDivisor}), 1.13);
    EXPECT_DOUBLE_EQ(ScanLinkRoundedValue({-73728, kScanLinkDivisor}), -1.13);
}

}  // namespace
