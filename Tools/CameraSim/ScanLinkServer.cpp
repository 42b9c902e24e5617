// Section index
//   wire helpers      record lengths of the requests, message building
//   Link              one connection: receive, check, answer, send
//   ScanLinkServer    listener, crawler, request counter and summary line
#include "CameraSim/ScanLinkServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CameraSim/Crawler.h"
#include "CameraSim/Servers.h"
#include "CameraSim/TcpServer.h"
#include "Video/Camera/Cobs.h"
#include "Video/Camera/Crc.h"

namespace camsim {

namespace {

// The scan link's base port; the listening port is whatever unit.Port makes of it.
constexpr int kScanLinkPort = 8010;
// Size of the buffer one frame is decoded into; HandleFrame clips the decoded length to it.
constexpr size_t kAccumulatorBytes = 256;
// Most bytes of an unfinished frame kept in pending_; past this the link drops bytes up to the
// next 0.
constexpr size_t kMaxPendingBytes = 1024;
// Answer::Size counts bytes, not records, so this caps the bytes gathered before AnswerMessage
// sends early; one record adds at most 23 bytes (a name record), so a message stays near 225 bytes
// with its check.
constexpr size_t kMaxAnswerRecords = 200;  // keeps a message within the program's 256-byte accumulator
// 100000 µs = 0.1 s since the last message that carried positions, after which Run sends all axis
// positions unasked.
constexpr int64_t kUnaskedPositionsUs = 100000;
// 5000000 µs = 5 s between the "scanlink requests" console lines.
constexpr int64_t kSummaryPeriodUs = 5000000;

// Lengths of the records this device understands (type byte(s) included);
// 0 ends the parsing of a message.
size_t RequestLength(uint8_t type) {
    // Length = type byte(s) plus parameters; types from 128 up take two type bytes (the second
    // must be 0, checked in AnswerMessage). E.g. 33 = 1 type byte + axis + 4-byte value = 6, and
    // 177 = 2 + item + 4-byte value = 7.
    switch (type) {
    case 2:
        return 1;
    case 32:
    case 36:
    case 160:
        return 2;
    case 1:
    case 164:
    case 166:
    case 168:
        return 3;
    case 161:
    case 174:
    case 175:
    case 176:
        return 4;
    case 33:
        return 6;
    case 177:
        return 7;
    default:
        return 0;
    }
}

// Little-endian: bytes 00 00 01 00 give 65536, which the set records treat as 1.0 in units of
// 1/65536.
int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The records of one outgoing message, kept as raw bytes until Send adds the check value and
// frames them.
class Answer {
public:
    bool Empty() const { return records_.empty(); }
    size_t Size() const { return records_.size(); }
    const std::vector<uint8_t>& Records() const { return records_; }
    void Clear() { records_.clear(); }

    void Bytes(std::initializer_list<uint8_t> bytes) { records_.insert(records_.end(), bytes); }
    void Int32(int32_t value) {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) records_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Always adds exactly 20 bytes: shorter text is padded with zeros, and longer text is cut at
    // 20 with no terminator.
    void Text20(const char* text) {
        const size_t n = strnlen(text, 20);
        records_.insert(records_.end(), text, text + n);
        records_.insert(records_.end(), 20 - n, 0);
    }

private:
    std::vector<uint8_t> records_;
};

class ScanLinkServer;

// One scan-link connection; lives on its connection thread.
class Link {
public:
    // openedUs_ is taken here, so Silent counts from the moment the connection was accepted.
    Link(ScanLinkServer& server, Unit& unit, Crawler& crawler, int fd)
        : server_(server), unit_(unit), crawler_(crawler), fd_(fd), openedUs_(MonotonicUs()) {}
    void Run();

private:
    void HandleBytes(const uint8_t* bytes, size_t length);
    void HandleFrame(const uint8_t* frame, size_t length);
    void AnswerMessage(const uint8_t* records, size_t length);
    void AnswerRecord(uint8_t type, const uint8_t* p);
    void AppendPositions();
    // A set record carried out: on the console and in the unit's record.
    void Carried(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Frames and sends `answer_` (unless silent); false when the peer is gone.
    bool Send();
    bool Silent() const;

    ScanLinkServer& server_;
    Unit& unit_;
    Crawler& crawler_;
    int fd_;
    int64_t openedUs_;
    int64_t positionsSentUs_ = 0;  // last message that carried positions
    bool answerHasPositions_ = false;
    // Sequence expected in the next request; it feeds the check value and advances only when a
    // frame passes the check.
    uint16_t rxSequence_ = 0;
    // Sequence of the next message sent; Send advances it, and a type 1 record from the program
    // sets it back.
    uint16_t txSequence_ = 0;
    // Counted only while scanlinkCorruptEvery is above 0, so the corrupted frames are every Nth
    // one sent in that mode.
    uint64_t framesSent_ = 0;
    bool discarding_ = false;
    bool failed_ = false;
    // Bytes of a frame whose 0 delimiter has not arrived yet, carried across recv calls.
    std::vector<uint8_t> pending_;
    uint8_t accumulator_[kAccumulatorBytes] = {};
    Answer answer_;
};

class ScanLinkServer : public PortServer {
public:
    const char* Name() const override { return "scan link"; }

    bool Start(Unit& unit) override {
        unit_ = &unit;
        // One crawler per server, shared by every connection, so a position set on one link is
        // read back on the others.
        crawler_ = std::make_unique<Crawler>(unit.Opts().crawlerSpeedMmS);
        lastSummaryUs_ = MonotonicUs();
        return server_.Start(unit.Opts().address, unit.Port(kScanLinkPort), "sim-scanlink",
                             [this](int fd, const std::string& peer) { Serve(fd, peer); });
    }
    void Stop() override { server_.Stop(); }
    void DropConnections() override { server_.DropConnections(); }

    // One accepted request message; prints the running total every 5 s.
    void CountRequest() {
        // When several threads find the period over at once, compare_exchange lets only the one
        // that still sees the old time print.
        const int total = ++requests_;
        const int64_t now = MonotonicUs();
        int64_t last = lastSummaryUs_.load();
        if (now - last >= kSummaryPeriodUs && lastSummaryUs_.compare_exchange_strong(last, now))
            unit_->Print("scanlink requests %d", total);
    }

private:
    // Runs on the connection's own thread and returns only when Link::Run ends.
    void Serve(int fd, const std::string& peer) {
        if (unit_->ServiceDown()) return;  // restarting: refuse
        unit_->Print("connection port %d from %s", unit_->Port(kScanLinkPort), peer.c_str());
        Link link(*this, *unit_, *crawler_, fd);
        link.Run();
    }

    Unit* unit_ = nullptr;
    std::unique_ptr<Crawler> crawler_;
    TcpServer server_;
    std::atomic<int> requests_{0};
    std::atomic<int64_t> lastSummaryUs_{0};
};

// A negative option turns this off. E.g. 2.5 makes the link silent from 2.5 s after it was
// accepted.
bool Link::Silent() const {
    const double silentAfterS = unit_.Opts().scanlinkSilentAfterS;
    return silentAfterS >= 0 && MonotonicUs() - openedUs_ >= static_cast<int64_t>(silentAfterS * 1e6);
}

// Each pass waits at most 10 ms, so the hold state and the unasked-position timer are checked
// about every 10 ms even when the program sends nothing.
void Link::Run() {
    uint8_t buffer[1024];
    bool held = false;
    while (!failed_) {
        if (unit_.ScanLinkHeld()) {
            if (!held) {
                held = true;
                unit_.CountHeldScanLink(1);
                unit_.Print("scanlink connection held: nothing read or sent");
            }
            // Only a socket shut down here (Stop, DropConnections) or reset
            // by the peer ends the wait; the peer's bytes stay unread.
            pollfd p{fd_, 0, 0};
            // With no events asked for, poll reports only hang-up, error or an invalid socket.
            if (poll(&p, 1, 10) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
            continue;
        }
        // A hold does not resume: the connection ends, so the program has to connect again.
        if (held) {
            unit_.Print("scanlink hold over: held connection dropped, its unread bytes lost");
            break;
        }
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, 10);
        if (r < 0 && errno != EINTR) break;
        if (r > 0) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // peer closed, or the server dropped us
            HandleBytes(buffer, static_cast<size_t>(n));
        }
        // positionsSentUs_ starts at 0, so the first pass sends positions at once; answers to
        // position queries also reset this timer.
        if (MonotonicUs() - positionsSentUs_ >= kUnaskedPositionsUs) {
            AppendPositions();
            if (!Send()) break;
        }
    }
    if (held) unit_.CountHeldScanLink(-1);
}

// Splits the stream on 0 bytes. E.g. "A B 0 C" handles frame "A B" and keeps "C" in pending_ for
// the next call; two 0s in a row give an empty frame, which is skipped.
void Link::HandleBytes(const uint8_t* bytes, size_t length) {
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) continue;
        // This 0 ends a frame that overflowed pending_; it is dropped, and normal framing starts
        // again after it.
        if (discarding_) {
            discarding_ = false;
        } else {
            pending_.insert(pending_.end(), bytes + start, bytes + i);
            if (!pending_.empty()) HandleFrame(pending_.data(), pending_.size());
        }
        pending_.clear();
        start = i + 1;
    }
    if (discarding_) return;
    pending_.insert(pending_.end(), bytes + start, bytes + length);
    if (pending_.size() > kMaxPendingBytes) {
        pending_.clear();
        discarding_ = true;  // no valid frame is this long; drop it up to its 0
    }
}

// The last two decoded bytes are a little-endian check value over the bytes before them and
// rxSequence_.
void Link::HandleFrame(const uint8_t* frame, size_t length) {
    size_t n = CobsDecode(frame, length, accumulator_, kAccumulatorBytes);
    if (n > kAccumulatorBytes) n = kAccumulatorBytes;
    // Too short to hold a check value; ignored with no resend request.
    if (n < 2) return;
    n -= 2;
    const uint16_t check = static_cast<uint16_t>(accumulator_[n] | accumulator_[n + 1] << 8);
    if (ScanLinkCheckValue(accumulator_, n, rxSequence_) != check) {
        // Ask the program to send again from the sequence expected here.
        unit_.CountScanLinkRequest(false);
        answer_.Clear();
        answer_.Bytes({0x01, static_cast<uint8_t>(rxSequence_ & 0xFF), static_cast<uint8_t>(rxSequence_ >> 8)});
        Send();
        return;
    }
    // A bad frame leaves rxSequence_ unchanged, so the resend request names the same number until
    // a good frame arrives.
    ++rxSequence_;
    unit_.CountScanLinkRequest(true);
    server_.CountRequest();
    AnswerMessage(accumulator_, n);
}

// Records are answered in order. Parsing stops at an unknown type, a cut-short record, or a
// two-byte type whose second byte is not 0; records answered before that are still sent.
void Link::AnswerMessage(const uint8_t* records, size_t length) {
    answer_.Clear();
    size_t pos = 0;
    while (pos < length) {
        const uint8_t type = records[pos];
        const size_t recordLength = RequestLength(type);
        if (recordLength == 0 || recordLength > length - pos) break;
        if (type >= 128 && records[pos + 1] != 0) break;
        AnswerRecord(type, records + pos + (type >= 128 ? 2 : 1));
        pos += recordLength;
        // An oversized answer goes out as its own message; if the peer is gone the remaining
        // records are not answered.
        if (answer_.Size() > kMaxAnswerRecords && !Send()) return;
    }
    if (!answer_.Empty()) Send();
}

// Set records (33, 161, 175) log and then fall through to their query's answer, so the reply shows
// the value after the set. Most answer types are the request type plus one (32 gives 0x21); 176
// and 177 both answer with 0xB1.
void Link::AnswerRecord(uint8_t type, const uint8_t* p) {
    const double t = unit_.Uptime();
    switch (type) {
    case 1:  // the program missed our message with this sequence: count from there
        txSequence_ = static_cast<uint16_t>(p[0] | p[1] << 8);
        break;
    case 33:
        Carried("axis %d position set to %d/65536", p[0], ReadInt32(p + 1));
        crawler_.SetAxisPosition(p[0], ReadInt32(p + 1), t);
        [[fallthrough]];
    case 32:
        // An axis at or above kAxes gets no answer record.
        if (p[0] < Crawler::kAxes) {
            answer_.Bytes({0x21, p[0]});
            answer_.Int32(crawler_.AxisPosition(p[0], t));
            answerHasPositions_ = true;
        }
        break;
    case 36:
        answer_.Bytes({0x25, p[0]});
        answer_.Int32(crawler_.ItemValue(p[0], t));
        break;
    case 161:
        Carried("units set to %d", p[0]);
        crawler_.SetUnits(p[0]);
        [[fallthrough]];
    case 160:
        answer_.Bytes({0xA1, 0x00, static_cast<uint8_t>(crawler_.Units()), 0x01});
        break;
    case 164:
        if (p[0] < Crawler::kAxes) {
            answer_.Bytes({0xA5, 0x00, p[0]});
            answer_.Text20(Crawler::AxisName(p[0]));
        }
        break;
    case 166:
        answer_.Bytes({0xA7, 0x00, p[0]});
        answer_.Text20(Crawler::ItemName(p[0]));
        break;
    case 168:
        if (p[0] < Crawler::kAxes)
            answer_.Bytes({0xA9, 0x00, p[0], static_cast<uint8_t>(Crawler::AxisFirstItem(p[0])),
                           static_cast<uint8_t>(Crawler::AxisItemCount(p[0]))});
        break;
    case 175:
        Carried("axis %d source set to %d", p[0], p[1]);
        crawler_.SetAxisSource(p[0], p[1], t);
        [[fallthrough]];
    case 174:
        if (p[0] < Crawler::kAxes) answer_.Bytes({0xAF, 0x00, p[0], static_cast<uint8_t>(crawler_.AxisSource(p[0]))});
        break;
    case 177:
        Carried("item %d scale set to %d/65536", p[0], ReadInt32(p + 1));
        crawler_.SetItemScale(p[0], ReadInt32(p + 1));
        answer_.Bytes({0xB1, 0x00, p[0]});
        // 177 answers with the scale in the crawler's current units, while 176 uses the units the
        // request names in p[1].
        answer_.Int32(crawler_.ItemScale(p[0], crawler_.Units()));
        break;
    case 176:
        answer_.Bytes({0xB1, 0x00, p[0]});
        answer_.Int32(crawler_.ItemScale(p[0], p[1]));
        break;
    default:
        break;  // 2: nothing to answer
    }
}

// Text longer than 127 characters is cut short by vsnprintf.
void Link::Carried(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    unit_.Print("scanlink %s", text);
    unit_.RecordScanLinkCommand(text);
}

// Uses the same 0x21 record as a position query's answer, once per axis.
void Link::AppendPositions() {
    const double t = unit_.Uptime();
    for (uint8_t axis = 0; axis < Crawler::kAxes; ++axis) {
        answer_.Bytes({0x21, axis});
        answer_.Int32(crawler_.AxisPosition(axis, t));
    }
    answerHasPositions_ = true;
}

// The answer is cleared before anything is sent, so a silent or failed link still starts its next
// message empty. While silent, txSequence_ does not advance.
bool Link::Send() {
    std::vector<uint8_t> message = answer_.Records();
    answer_.Clear();
    if (answerHasPositions_) positionsSentUs_ = MonotonicUs();
    answerHasPositions_ = false;
    if (Silent()) return true;  // connection stays open, nothing leaves
    uint16_t check = ScanLinkCheckValue(message.data(), message.size(), txSequence_++);
    const int corruptEvery = unit_.Opts().scanlinkCorruptEvery;
    // E.g. corruptEvery 3 spoils the check of frames 3, 6 and 9, so the program sees bad frames at
    // a known rate.
    if (corruptEvery > 0 && ++framesSent_ % static_cast<uint64_t>(corruptEvery) == 0) check ^= 0x5A5A;
    message.push_back(static_cast<uint8_t>(check & 0xFF));
    message.push_back(static_cast<uint8_t>(check >> 8));
    // Room for the largest encoding; the vector is then cut to the encoded length and the 0
    // delimiter is added.
    std::vector<uint8_t> wire(CobsEncodedMax(message.size()) + 1);
    wire.resize(CobsEncode(message.data(), message.size(), wire.data()));
    wire.push_back(0);
    // failed_ ends Run's loop on its next pass.
    if (!SendAllFd(fd_, wire.data(), wire.size())) failed_ = true;
    return !failed_;
}

}  // namespace

std::unique_ptr<PortServer> MakeScanLinkServer() { return std::make_unique<ScanLinkServer>(); }

}  // namespace camsim
