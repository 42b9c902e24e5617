// picam::Service: table operations, wire encoding, the program-wide list and
// the connection thread ServiceProc.
//
// Section index
//   records        InitParamRecord, AcceptsValue, IsReadOnlyParam, version gate
//   Service        construction, SetParam_locked, SetMessageValue_locked, ApplyParams
//   wire           PackChanges_locked, ParseReply_locked
//   ServiceList    AcquireService, ServiceRef, counts
//   ServiceProc    the connection thread
#include "Video/Camera/Service.h"
#include "Base/Clock.h"

#include <cerrno>
#include <cstring>
#include <time.h>

#include "Base/Log.h"
#include "Video/Camera/Catalogue.h"
#include "Video/Camera/ScanLink.h"
#include "Video/Camera/Socket.h"

namespace picam {

// ---- records ------------------------------------------------------------------

void InitParamRecord(ParamRecord* record) {
    // Zeroes every field, then sets the scale fraction to 1/1 rather than the 0/0 that the memset
    // leaves.
    memset(record, 0, sizeof *record);
    record->scaleNum = 1;
    record->scaleDen = 1;
}

// Each record goes through InitParamRecord, so its scale is 1/1. Every message slot is zeroed, so
// each one reads as an empty string.
void InitParamGroup(ParamGroup* group) {
    for (ParamRecord& r : group->params) InitParamRecord(&r);
    memset(group->messages, 0, sizeof group->messages);
}

// A record with no range and no options counts as undescribed. SetParam_locked refuses it,
// ApplyParams skips it and MarkAll_locked marks it to be read rather than written.
bool IsNullParam(const ParamRecord& record) {
    return record.minimum == 0 && record.maximum == 0 && record.optionCount == 0;
}

// The default value is accepted even when it lies outside the range or the option list. When
// options exist they alone decide, and the range is ignored. Example: options {1,2,4}, default 0,
// range 0..10: 0 passes, 3 fails. optionCount is clamped to kMaxOptions so the loop stays inside
// the array.
bool AcceptsValue(const ParamRecord& record, int32_t value) {
    if (value == record.defaultValue) return true;
    if (record.optionCount > 0) {
        const int count = record.optionCount < kMaxOptions ? record.optionCount : kMaxOptions;
        for (int i = 0; i < count; ++i)
            if (record.options[i] == value) return true;
        return false;
    }
    return record.minimum <= value && value <= record.maximum;
}

// Fixed index ranges. SetParam_locked ignores writes to them, and ApplyParams copies the service's
// own records for them back into the caller's table.
bool IsReadOnlyParam(int index) {
    return (index >= 0 && index <= 10) || (index >= 17 && index <= 21) || index == 23 ||
           (index >= 32 && index <= 34) || (index >= 41 && index <= 61) || (index >= 74 && index <= 76);
}

namespace {
// Atomic, so any thread may set or read the gate. PackChanges_locked and ParseReply_locked compare
// the received version against it.
std::atomic<uint32_t> versionGate{kDefaultVersionGate};
}

void SetVersionGate(uint32_t gate) { versionGate.store(gate); }
uint32_t VersionGate() { return versionGate.load(); }

// Most significant byte first: the bytes 00 00 01 02 give 258. The caller must supply four
// readable bytes.
uint32_t ReadBigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Inverse of ReadBigEndian32: 258 is stored as 00 00 01 02.
void WriteBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// ---- Service ------------------------------------------------------------------

Service::Service() {
    // The outgoing buffer has a fixed size and AppendRecord_locked never grows it. The tables are
    // reset without tableLock because no other thread can reach the object yet.
    outBuffer = new uint8_t[kOutBufferSize];
    ResetTables_locked();
}

Service::~Service() {
    // The monitor joins both threads before destroying a service.
    ForgetScanLinkPort(this);
    delete[] outBuffer;
}

// tableLock is released before the host is cleared under hostLock, so this method never holds both
// locks at once.
void Service::ResetTables() {
    {
        std::lock_guard<std::mutex> lock(tableLock);
        ResetTables_locked();
    }
    SetHost(std::string());
}

// Besides the groups, the pending counters, dirty flags and unsent bytes are cleared. Version 0
// then makes AcquireService and CountReadyServices pass over this service.
void Service::ResetTables_locked() {
    // Zeroed as a whole (scale words too): an emptied mirror is all null.
    memset(groups, 0, sizeof groups);
    memset(pendingParam, 0, sizeof pendingParam);
    memset(paramDirty, 0, sizeof paramDirty);
    memset(pendingMessage, 0, sizeof pendingMessage);
    memset(messageDirty, 0, sizeof messageDirty);
    outLength = 0;
    version.store(0);
    running.store(false);
    connected.store(false);
}

// Returns a copy taken under hostLock, so ServiceProc gets a whole string even while another
// thread calls SetHost.
std::string Service::Host() {
    std::lock_guard<std::mutex> lock(hostLock);
    return host;
}

void Service::SetHost(const std::string& address) {
    std::lock_guard<std::mutex> lock(hostLock);
    host = address;
}

// The caller holds tableLock. Bad indices and read-only parameters are ignored silently, while
// null records and rejected values are logged. A record is marked for writing only when its value
// actually changes, so setting the same value twice queues one record.
void Service::SetParam_locked(int group, int index, int32_t value) {
    if (group < 0 || group >= kGroupCount || index < 0 || index >= kParamCount) return;
    if (IsReadOnlyParam(index)) return;
    ParamRecord& record = groups[group].params[index];
    if (IsNullParam(record)) {
        LOGF(LOG_ERROR, LOG_SRC_CAMERA, "picam::Service::SetParam(%d,%d)  attempted to set null param",
                 group, index);
        return;
    }
    if (!AcceptsValue(record, value)) {
        LOGF(LOG_ERROR, LOG_SRC_CAMERA, "picam::Service::SetParam(%d,%d)  value %d out of range", group,
                 index, value);
        return;
    }
    if (record.value != value) {
        record.value = value;
        paramDirty[group][index] = kDirtyWrite;
    }
}

void Service::SetMessageValue_locked(int group, int index, const char* text) {
    if (group < 0 || group >= kGroupCount || index < 0 || index >= kMessageCount || !text) return;
    // strnlen stops at kMessageSize. A result equal to kMessageSize means no terminator fits in
    // the slot, so the longest accepted text is kMessageSize - 1 characters.
    const size_t length = strnlen(text, kMessageSize);
    if (length >= static_cast<size_t>(kMessageSize)) {
        LOGF(LOG_ERROR, LOG_SRC_CAMERA, "picam::Service::SetMessageValue(%d,%d,%s)  message too long",
                 group, index, std::string(text, strnlen(text, 4096)).c_str());
        return;
    }
    char* slot = groups[group].messages[index];
    // Identical text returns early without marking the slot, so nothing is sent for it.
    if (strncmp(slot, text, kMessageSize) == 0) return;
    memcpy(slot, text, length);
    slot[length] = 0;
    messageDirty[group][index] = 6;
}

// out must hold kMessageSize bytes. Bad indices give an empty string without taking the lock.
// Otherwise the whole slot is copied and the last byte is forced to a terminator.
void Service::GetMessageValue(int group, int index, char* out) {
    if (group < 0 || group >= kGroupCount || index < 0 || index >= kMessageCount) {
        out[0] = 0;
        return;
    }
    std::lock_guard<std::mutex> lock(tableLock);
    memcpy(out, groups[group].messages[index], kMessageSize);
    out[kMessageSize - 1] = 0;
}

// Merges a caller's table into the service under one lock hold. Null records are skipped.
// Read-only records are overwritten with the service's current ones, so the caller sees the
// received values. All others pass through SetParam_locked's checks. Empty messages never clear a
// slot. All resulting changes are then queued in one PackChanges_locked call.
void Service::ApplyParams(int group, ParamGroup* table) {
    if (group < 0 || group >= kGroupCount) return;
    std::lock_guard<std::mutex> lock(tableLock);
    for (int i = 0; i < kExchangedParams; ++i) {
        if (IsNullParam(table->params[i])) continue;
        if (IsReadOnlyParam(i))
            table->params[i] = groups[group].params[i];
        else
            SetParam_locked(group, i, table->params[i].value);
    }
    for (int m = 0; m < kExchangedMessages; ++m) {
        // The caller's message is terminated in place before use, so an unterminated slot cannot
        // run past its end.
        table->messages[m][kMessageSize - 1] = 0;
        if (table->messages[m][0] != 0) SetMessageValue_locked(group, m, table->messages[m]);
    }
    PackChanges_locked();
}

// ---- wire ---------------------------------------------------------------------

void Service::AppendRecord_locked(int group, int index, uint8_t kind, const void* payload, int length) {
    // Each record is a 4-byte header (index, group, kind, payload length, one byte each) followed
    // by the payload. A 4-byte payload needs 8 free bytes. The callers clear the dirty flag before
    // appending, so a dropped record goes out only after it is marked again.
    const int freeBytes = outLength < kOutBufferSize ? kOutBufferSize - outLength : 0;
    if (freeBytes < length + 4) return;  // no room: the record is dropped
    uint8_t* p = outBuffer + outLength;
    p[0] = static_cast<uint8_t>(index);
    p[1] = static_cast<uint8_t>(group);
    p[2] = kind;
    p[3] = static_cast<uint8_t>(length);
    if (length > 0) memcpy(p + 4, payload, static_cast<size_t>(length));
    outLength += 4 + length;
}

// The caller holds tableLock. Writes go out only when the last received version reaches the gate;
// otherwise each write flag is sent as a read request. Within each group, messages are queued
// before parameters. Every queued record raises its pending counter, and ParseReply_locked lowers
// it when a reply for that record arrives.
void Service::PackChanges_locked() {
    const bool writable = version.load() >= VersionGate();
    for (int g = 0; g < kGroupCount; ++g) {
        for (int m = 0; m < kExchangedMessages; ++m) {
            const uint8_t flag = messageDirty[g][m];
            if (flag == 0) continue;
            messageDirty[g][m] = 0;
            ++pendingMessage[g][m];
            if ((flag & kDirtyWrite) && writable) {
                const char* text = groups[g].messages[m];
                // The length stays below kMessageSize, and % 256 keeps it within the one-byte
                // length field of the header.
                const int length = static_cast<int>(strnlen(text, kMessageSize - 1) % 256);
                AppendRecord_locked(g, m, kKindWriteMessage, text, length);
            } else {
                AppendRecord_locked(g, m, kKindReadMessage, nullptr, 0);
            }
        }
        for (int i = 0; i < kExchangedParams; ++i) {
            const uint8_t flag = paramDirty[g][i];
            if (flag == 0) continue;
            paramDirty[g][i] = 0;
            ++pendingParam[g][i];
            if ((flag & kDirtyWrite) && writable) {
                uint8_t payload[4];
                // The value goes out as a big-endian 32-bit word, the form that ParseReply_locked
                // reads back.
                WriteBigEndian32(payload, static_cast<uint32_t>(groups[g].params[i].value));
                AppendRecord_locked(g, i, kKindWriteParam, payload, 4);
            } else {
                AppendRecord_locked(g, i, kKindReadParam, nullptr, 0);
            }
        }
    }
}

// Records outside the tables are skipped one by one (the walk goes on with
// the next record): a group of 2 or more, a message index of 16 or more, a
// parameter payload longer than the 220 bytes of a record, and a message
// payload that runs past the end of the frame (that one ends the walk, as
// nothing follows it). A trailing fragment shorter than a header is ignored.
void Service::ParseReply_locked(const uint8_t* bytes, size_t length) {
    // The caller holds tableLock. Every advance of pos is limited to the bytes left, so pos never
    // passes length and length - pos cannot wrap.
    size_t pos = 0;
    while (length - pos >= 4) {
        const int index = bytes[pos];
        const int group = bytes[pos + 1];
        const uint8_t kind = bytes[pos + 2];
        size_t len = bytes[pos + 3];
        pos += 4;
        const size_t available = length - pos;
        if (group >= kGroupCount) {
            pos += len < available ? len : available;
            continue;
        }
        // A kind with the bit of value 4 set is a message record, whose payload is the text.
        if (kind & 4) {
            if (len > available) break;
            if (index < kMessageCount) {
                char* slot = groups[group].messages[index];
                memcpy(slot, bytes + pos, len);  // len <= 255: always leaves room for the terminator
                slot[len] = 0;
                if (pendingMessage[group][index] > 0) --pendingMessage[group][index];
            }
            pos += len;
            continue;
        }
        // A parameter payload is clamped to the bytes left, and an empty one carries nothing to
        // store.
        if (len > available) len = available;
        if (len == 0) continue;
        if (len <= sizeof(ParamRecord)) {
            if (pendingParam[group][index] > 0) --pendingParam[group][index];
            // The payload overwrites the record word by word from its first field, so a short
            // reply refreshes only the leading fields. Trailing bytes that do not make a whole
            // word are skipped. Example: len 10 writes two words, and pos still advances by 10.
            auto* words = reinterpret_cast<int32_t*>(&groups[group].params[index]);
            for (size_t w = 0; w < len / 4; ++w)
                words[w] = static_cast<int32_t>(ReadBigEndian32(bytes + pos + w * 4));
        }
        pos += len;
    }

    // The version is taken from group 0, parameter 0 after every reply. Below the gate, each group
    // keeps only parameters 0 to 4 and loses all its messages.
    version.store(static_cast<uint32_t>(groups[0].params[0].value));
    if (version.load() < VersionGate()) {
        for (int g = 0; g < kGroupCount; ++g) {
            for (int i = 5; i < kParamCount; ++i) InitParamRecord(&groups[g].params[i]);
            memset(groups[g].messages, 0, sizeof groups[g].messages);
        }
    }
}

// ---- ServiceList ----------------------------------------------------------------

std::vector<Service*> ServiceList;
// serviceListLock guards ServiceList. NullService is what AcquireService returns when no ready
// service matches, so callers always receive a non-null pointer.
std::mutex serviceListLock;
Service NullService;

// The holder count lives in the service and is changed under its hostLock. A null service is
// allowed and counts nothing.
ServiceRef::ServiceRef(Service* service) : service_(service) {
    if (!service_) return;
    std::lock_guard<std::mutex> lock(service_->hostLock);
    ++service_->holders;
}

ServiceRef::~ServiceRef() { Release(); }

// Moving transfers the held count unchanged. The source is emptied so that its destructor releases
// nothing.
ServiceRef::ServiceRef(ServiceRef&& other) noexcept : service_(other.service_) { other.service_ = nullptr; }

// The reference held before is released first. Self-assignment changes nothing.
ServiceRef& ServiceRef::operator=(ServiceRef&& other) noexcept {
    if (this != &other) {
        Release();
        service_ = other.service_;
        other.service_ = nullptr;
    }
    return *this;
}

void ServiceRef::Release() {
    if (!service_) return;
    std::lock_guard<std::mutex> lock(service_->hostLock);
    --service_->holders;
    service_ = nullptr;
}

// Returns a listed service only when its index is in range and a reply has given it a nonzero
// version; otherwise it returns NullService. The holder count is raised while serviceListLock is
// still held.
ServiceRef AcquireService(int index) {
    std::lock_guard<std::mutex> lock(serviceListLock);
    Service* chosen = &NullService;
    if (index >= 0 && index < static_cast<int>(ServiceList.size()) && ServiceList[index]->version.load() != 0)
        chosen = ServiceList[index];
    return ServiceRef(chosen);
}

int CountConnectedServices() {
    std::lock_guard<std::mutex> lock(serviceListLock);
    int count = 0;
    for (Service* s : ServiceList)
        if (s->connected.load()) ++count;
    return count;
}

// A service counts as ready once a parsed reply has left it a nonzero version.
int CountReadyServices() {
    std::lock_guard<std::mutex> lock(serviceListLock);
    int count = 0;
    for (Service* s : ServiceList)
        if (s->version.load() != 0) ++count;
    return count;
}

// ---- ServiceProc ------------------------------------------------------------------

namespace {

// Time-outs are in microseconds, as the socket calls take them. Tick periods are in milliseconds.
constexpr uint32_t kConnectTimeoutUs = 2000000;
constexpr uint32_t kReceiveTimeoutUs = 1000000;
constexpr int64_t kPollTickMs = 250;
constexpr int64_t kFastTickMs = 50;

// Marks every record for the first exchange of a connection: null records
// and empty messages are read, described ones written back (subject to the
// version gate). Caller holds tableLock.
void MarkAll_locked(Service* s) REQUIRES(s->tableLock) {
    // Flags are assigned, not combined, so any earlier flags are replaced for the whole exchanged
    // range.
    for (int g = 0; g < kGroupCount; ++g) {
        for (int i = 0; i < kExchangedParams; ++i)
            s->paramDirty[g][i] = IsNullParam(s->groups[g].params[i]) ? kDirtyRead : kDirtyWrite;
        for (int m = 0; m < kExchangedMessages; ++m)
            s->messageDirty[g][m] = s->groups[g].messages[m][0] ? kDirtyWrite : kDirtyRead;
    }
    s->PackChanges_locked();
}

// One connected session: returns when the socket has closed or running was
// cleared. `frame` is the thread's reusable request/reply buffer.
void RunConnection(Service* s, TcpSocket& socket, std::vector<uint8_t>& frame) {
    // elapsedMs is built from clamped steps. lastAnsweredTick records the poll tick of the last
    // parsed reply.
    int64_t elapsedMs = 0, lastPollTick = 0, lastFastTick = 0, lastAnsweredTick = 0;
    int64_t previous = MonotonicNs();
    do {
        if (!socket.IsOpen()) break;
        s->connected.store(true);
        const int64_t now = MonotonicNs();
        int64_t step = (now - previous) / 1000000;
        // Each step is clamped to 0..250 ms, so a stall, such as a long receive, advances time by
        // at most one poll tick. Example: a 3 s pause counts as 250 ms.
        step = step < 0 ? 0 : (step > kPollTickMs ? kPollTickMs : step);
        previous = now;
        elapsedMs += step;

        const int64_t tick = elapsedMs / kPollTickMs;
        // The session ends when more than two poll ticks pass without a reply. Example: answered
        // at tick 4, the session closes at tick 7.
        if (tick - lastAnsweredTick > 2) {
            LOGF(LOG_WARN, LOG_SRC_CAMERA, "ServiceProc | connection timed out");
            socket.Close();
            break;
        }
        // Once per 250 ms tick, read requests are ORed into the polled parameters. The OR keeps
        // any write flag already pending.
        if (tick > lastPollTick) {
            lastPollTick = tick;
            std::lock_guard<std::mutex> lock(s->tableLock);
            for (int i : kPollParamsGroup0) s->paramDirty[0][i] |= kDirtyRead;
            for (int g = 0; g < kGroupCount; ++g)
                for (int i : kPollParamsBothGroups) s->paramDirty[g][i] |= kDirtyRead;
            s->PackChanges_locked();
        }
        const int64_t fastTick = elapsedMs / kFastTickMs;
        // Every 50 ms, kFastPollParam in each group is marked to be read.
        if (fastTick > lastFastTick) {
            lastFastTick = fastTick;
            std::lock_guard<std::mutex> lock(s->tableLock);
            for (int g = 0; g < kGroupCount; ++g) s->paramDirty[g][kFastPollParam] |= kDirtyRead;
            s->PackChanges_locked();
        }

        // The frame is a 4-byte big-endian length followed by the queued records. Clearing
        // outLength under the lock sends records appended later in the next frame. The frame
        // buffer only ever grows.
        size_t frameSize = 0;
        {
            std::lock_guard<std::mutex> lock(s->tableLock);
            if (s->outLength != 0) {
                frameSize = 4 + static_cast<size_t>(s->outLength);
                if (frame.size() < frameSize) frame.resize(frameSize);
                WriteBigEndian32(frame.data(), static_cast<uint32_t>(s->outLength));
                memcpy(frame.data() + 4, s->outBuffer, static_cast<size_t>(s->outLength));
                s->outLength = 0;
            }
        }
        // With nothing queued, the loop sleeps 1 ms and waits for no reply. continue in this
        // do-while goes to the running test.
        if (frameSize == 0) {
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
            continue;
        }

        // After any failure the socket is closed, and the IsOpen check at the top of the next pass
        // ends the session.
        if (socket.SendAll(frame.data(), static_cast<int>(frameSize)) != static_cast<int>(frameSize)) {
            const int error = LastSocketError();
            LOGF(LOG_ERROR, LOG_SRC_CAMERA, "ServiceProc | send error (size) : %d  \"%s\"", error,
                     SocketErrorText(error).c_str());
            socket.Close();
            continue;
        }

        uint8_t sizeBytes[4];
        // Each reply starts with its own 4-byte big-endian length. A result of 0 means the peer
        // closed the connection.
        const int got = socket.ReceiveAll(sizeBytes, 4, kReceiveTimeoutUs);
        if (got != 4) {
            if (got == 0)
                LOGF(LOG_INFO, LOG_SRC_CAMERA, "ServiceProc | recv size, server disconnected");
            else
                LOGF(LOG_ERROR, LOG_SRC_CAMERA, "ServiceProc | recv size error: %s",
                         SocketErrorText(LastSocketError()).c_str());
            socket.Close();
            continue;
        }
        const uint32_t replyLength = ReadBigEndian32(sizeBytes);
        // Zero and oversized lengths are refused before the buffer is resized, which bounds memory
        // use.
        if (replyLength == 0) {
            LOGF(LOG_ERROR, LOG_SRC_CAMERA, "ServiceProc | recv buffer size is zero");
            socket.Close();
            continue;
        }
        if (replyLength > kMaxReplyLength) {
            LOGF(LOG_ERROR, LOG_SRC_CAMERA, "ServiceProc | recv buffer error: %s", strerror(EMSGSIZE));
            socket.Close();
            continue;
        }
        if (frame.size() < replyLength) frame.resize(replyLength);
        if (socket.ReceiveAll(frame.data(), static_cast<int>(replyLength), kReceiveTimeoutUs) !=
            static_cast<int>(replyLength)) {
            LOGF(LOG_ERROR, LOG_SRC_CAMERA, "ServiceProc | recv buffer error: %s", strerror(errno));
            socket.Close();
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(s->tableLock);
            s->ParseReply_locked(frame.data(), replyLength);
        }
        // The reply counts as the answer for the latest poll tick, which restarts the time-out.
        lastAnsweredTick = lastPollTick;
    } while (s->running.load());
}

}  // namespace

// Each pass makes one connection attempt and runs one session. running is then cleared, so the
// thread ends unless another thread sets running again in between.
void ServiceProc(Service* s) {
    TcpSocket socket;
    std::vector<uint8_t> frame;
    while (s->running.load()) {
        s->connected.store(false);
        const std::string host = s->Host();
        LOGF(LOG_TRACE, LOG_SRC_CAMERA, "ServiceProc | connecting to %s:%d", host.c_str(),
                 kServicePort);
        // Drops any handle left over from the previous pass.
        socket.Close();
        socket.handle = ConnectTcp(host, kServicePort, kConnectTimeoutUs);
        if (socket.handle == -1) {
            LOGF(LOG_ERROR, LOG_SRC_CAMERA, "ServiceProc | connection failed: %s",
                     SocketErrorText(LastSocketError()).c_str());
        } else {
            LOGF(LOG_TRACE, LOG_SRC_CAMERA, "ServiceProc | connected");
            // connectionNumber counts successful connects. holders stays raised, under hostLock,
            // for the span of the first marking.
            s->connectionNumber.fetch_add(1);
            {
                std::lock_guard<std::mutex> lock(s->hostLock);
                ++s->holders;
            }
            {
                std::lock_guard<std::mutex> lock(s->tableLock);
                MarkAll_locked(s);
            }
            {
                std::lock_guard<std::mutex> lock(s->hostLock);
                --s->holders;
            }
            RunConnection(s, socket, frame);
        }
        {
            std::lock_guard<std::mutex> lock(s->tableLock);
            s->outLength = 0;  // unsent changes are discarded
        }
        LOGF(LOG_TRACE, LOG_SRC_CAMERA, "ServiceProc | not connected");
        s->connected.store(false);
        s->running.store(false);
        // Set again meanwhile (by the monitor): connect anew.
        if (!s->running.load()) break;
    }
    socket.Close();
    LOGF(LOG_INFO, LOG_SRC_CAMERA, "ServiceProc | thread stopped");
}

}  // namespace picam
