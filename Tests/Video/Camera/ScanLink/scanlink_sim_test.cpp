// The scan link against the simulated unit: the program's ScanlinkProc
// follows the crawler, sets zero, units and scales, survives corrupt frames,
// drops a silent link after one second and connects again; and the
// simulator's side answers the byte-exact example frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "CameraSim/Crawler.h"
#include "CameraSim/TcpServer.h"
#include "CameraSim/Unit.h"
#include "Video/Camera/ScanLink.h"
#include "Video/Camera/ScanLinkProtocol.h"
#include "Video/Camera/Service.h"
#include "Video/Camera/ScanLink/ScanLinkTestUtil.h"
#include "Video/Camera/ScanLink/SimFixture.h"
#include "Support/Wait.h"

namespace {

constexpr double kSpeedMmS = 100.0;

camsim::Options SimOptions(const char* address) {
    camsim::Options o;
    o.address = address;
    o.mdns = false;
    o.crawlerSpeedMmS = kSpeedMmS;
    return o;
}

// A simulated unit, a service standing for a live ServiceProc connection, and
// the program's ScanlinkProc thread on it.
class ScanLinkSim : public ::testing::Test {
protected:
    void Start(const camsim::Options& options) {
        unit_ = std::make_unique<camsim::Unit>(options);
        ASSERT_TRUE(unit_->Start());
        service_.SetHost(options.address);
        service_.running = true;
        service_.connected = true;
        thread_ = std::thread(ScanlinkProc, &service_);
    }

    void TearDown() override {
        service_.running = false;
        if (thread_.joinable()) thread_.join();
        if (unit_) unit_->Stop();
    }

    template <typename F>
    auto Locked(F f) {
        std::lock_guard<std::mutex> lock(scanLinkLock);
        return f(scanLinkState);
    }

    // Waits for the refresh answers (units, names, ranges) of a connection.
    bool WaitForRefresh() {
        return testsupport::WaitUntil(
            [&] {
                return Locked([](const ScanLinkState& s) {
                    return s.units != 0 && strcmp(s.axisName[1], "Raster") == 0 && s.itemScale[2] != 0 &&
                           s.axisPosition[0].divisor != 0;
                });
            },
            std::chrono::milliseconds(10000));
    }

    double Position(int axis) {
        return Locked([axis](const ScanLinkState& s) { return ScanLinkValueOf(s.axisPosition[axis]); });
    }

    std::unique_ptr<camsim::Unit> unit_;
    picam::Service service_;
    std::thread thread_;
};

TEST_F(ScanLinkSim, PositionsNamesAndItemsFollowTheCrawler) {
    LogCapture log;
    Start(SimOptions("127.0.30.1"));
    ASSERT_TRUE(WaitForRefresh());

    Locked([](const ScanLinkState& s) {
        EXPECT_EQ(s.units, kScanLinkUnitsMm);
        EXPECT_STREQ(s.axisName[0], "Crawler");
        EXPECT_EQ(s.axisItems[0].first, 0);
        EXPECT_EQ(s.axisItems[0].count, 3);
        EXPECT_EQ(s.axisSource[0], 0);
        EXPECT_EQ(s.axisSource[1], 2);
        EXPECT_STREQ(s.itemName[2], "Raster Pod");
        EXPECT_EQ(s.itemScale[0], 40 * 65536);     // the drive pod's own counts per mm
        EXPECT_EQ(s.itemScale[0x80], 10 * 65536);  // and its auxiliary input's
        EXPECT_NE(s.itemValue[0x82].divisor, 0);
        return 0;
    });

    // Axis 0 tracks the drive pod: its travel at the unit's uptime, within
    // what the request cadence and a loaded machine allow.
    for (int sample = 0; sample < 3; ++sample) {
        const double expected = camsim::CrawlerTravelMm(kSpeedMmS, unit_->Uptime());
        EXPECT_NEAR(Position(0), expected, kSpeedMmS * 0.5) << "sample " << sample;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    const double before = Position(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_NEAR(Position(0) - before, kSpeedMmS * 1.0, kSpeedMmS * 0.5);
    EXPECT_EQ(log.Count("ScanlinkProc | server timeout"), 0);
}

TEST_F(ScanLinkSim, ZeroUnitsScaleAndSourceReachTheCrawler) {
    Start(SimOptions("127.0.30.2"));
    ASSERT_TRUE(WaitForRefresh());

    SetAxisPosition(0, 0.0);
    RequestRefresh();
    // Right after zeroing the crawler axis reads close to 0, then counts up.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::fabs(Position(0)) < kSpeedMmS * 0.3; },
                                       std::chrono::milliseconds(10000)));

    SetAxisPosition(1, 1000.0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Position(1) > 900.0; }, std::chrono::milliseconds(10000)));

    SetUnits(kScanLinkUnitsInch);
    RequestRefresh();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Locked([](const ScanLinkState& s) { return s.units; }) == kScanLinkUnitsInch; },
        std::chrono::milliseconds(10000)));
    // The raster axis now reads in inches: about 1000 mm / 25.4 plus travel.
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return Position(1) > 35 && Position(1) < 50; }, std::chrono::milliseconds(10000)));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            return Locked([](const ScanLinkState& s) { return s.itemScale[0]; }) ==
                   static_cast<int32_t>(40 * 25.4 * 65536);
        },
        std::chrono::milliseconds(10000)));

    SetItemScale(0, 12.5);
    RequestRefresh();
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return Locked([](const ScanLinkState& s) { return s.itemScale[0]; }) == 819200; },
                               std::chrono::milliseconds(10000)));

    SetAxisSource(0, 0x81);
    RequestRefresh();
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return Locked([](const ScanLinkState& s) { return s.axisSource[0]; }) == 0x81; },
                               std::chrono::milliseconds(10000)));
}

TEST_F(ScanLinkSim, CorruptFramesAreResynchronisedAndTheLinkStaysUp) {
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    camsim::Options o = SimOptions("127.0.30.3");
    o.scanlinkCorruptEvery = 4;
    Start(o);
    // Every [01 s] still in flight makes the unit count from s again, so a
    // lossy link loses more frames than the corrupt ones; positions still
    // keep coming and the link is never dropped.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Locked([](const ScanLinkState& s) { return s.axisPosition[0].divisor != 0; }); },
        std::chrono::milliseconds(10000)));
    // Positions keep moving for two seconds although every fourth frame fails.
    for (int i = 0; i < 4; ++i) {
        const double before = Position(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_GT(Position(0), before) << "step " << i;
    }
    // The corrupt frames are in the log, but at most one line a second.
    const int warned = log.Count("corrupt frame(s) rejected");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(warned, 1);
    EXPECT_LE(warned, int(seconds.count()) + 1);
    EXPECT_EQ(log.Count("ScanlinkProc | server timeout"), 0);
    EXPECT_EQ(log.Count("ScanlinkProc | connected"), 1);
}

TEST_F(ScanLinkSim, SilentLinkIsDroppedAfterOneSecondAndReconnected) {
    LogCapture log;
    camsim::Options o = SimOptions("127.0.30.4");
    o.scanlinkSilentAfterS = 1.0;  // every connection goes quiet after 1 s
    Start(o);
    ASSERT_TRUE(WaitForRefresh());
    const auto silentFrom = std::chrono::steady_clock::now() + std::chrono::seconds(1);

    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count("ScanlinkProc | server timeout") >= 1; },
                                       std::chrono::milliseconds(10000)));
    // Not before one second of silence (the first answers came within the
    // connection's first second).
    EXPECT_GE(std::chrono::steady_clock::now(), silentFrom + std::chrono::milliseconds(900));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count("ScanlinkProc | connected") >= 2; },
                                       std::chrono::milliseconds(10000)));
    // The new connection starts from a cleared state and positions arrive
    // again; both sides count that connection's messages from 0, so the unit
    // refuses none of them.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Locked([](const ScanLinkState& s) { return s.axisPosition[0].divisor != 0; }); },
        std::chrono::milliseconds(10000)));
    const std::string text = log.Text();
    EXPECT_LT(text.find("ScanlinkProc | server timeout"), text.rfind("ScanlinkProc | connected"));
    EXPECT_EQ(unit_->ScanLinkRefused(), 0);
}

TEST_F(ScanLinkSim, ThreadStopsWithTheServiceAndClosesWhenDisconnected) {
    LogCapture log;
    Start(SimOptions("127.0.30.5"));
    ASSERT_TRUE(WaitForRefresh());
    service_.connected = false;  // ServiceProc lost its connection
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const double frozen = Position(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Position(0), frozen);  // no more answers arrive

    const auto stopAt = std::chrono::steady_clock::now();
    service_.running = false;
    thread_.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(2));
    EXPECT_EQ(log.Count("ScanlinkProc | thread stopped"), 1);
}

TEST_F(ScanLinkSim, RequestsMadeWhileTheLinkIsDownReachTheNextConnection) {
    LogCapture log;
    Start(SimOptions("127.0.30.7"));
    ASSERT_TRUE(WaitForRefresh());
    service_.connected = false;  // ServiceProc lost its connection: the link closes
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Locked([](const ScanLinkState& s) { return s.units == 0; }); }, std::chrono::milliseconds(3000)));
    const int acceptedBefore = unit_->ScanLinkAccepted();
    // Made while no socket is open: kept for the next connection.
    SetAxisPosition(1, 1000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(unit_->ScanLinkAccepted(), acceptedBefore);
    service_.connected = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Position(1) > 900.0; }, std::chrono::milliseconds(5000)));
    // The first message of the new connection was accepted like every other.
    EXPECT_EQ(unit_->ScanLinkRefused(), 0);
    EXPECT_EQ(log.Count("ScanlinkProc | connected"), 2);
}

// The crawler's commands carried out since `from` (an index into the unit's record).
std::vector<std::string> CommandsSince(const camsim::Unit& unit, size_t from) {
    const std::vector<std::string> all = unit.ScanLinkCommands();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
}

// The link is cut behind the unit right after a Zero left the program
// (the unit holds the connection: nothing read, nothing answered), the
// program drops the silent link, connects again into the still held unit
// and drops again; when the unit answers again, the Zero and the commands
// made after it reach the crawler once each, in order.
TEST_F(ScanLinkSim, ZeroCutOffBeforeItsAcknowledgementReachesTheCrawlerOnce) {
    LogCapture log;
    Start(SimOptions("127.0.30.10"));
    ASSERT_TRUE(WaitForRefresh());
    const size_t before = unit_->ScanLinkCommands().size();
    unit_->SetScanLinkHeld(true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return unit_->ScanLinkHeldLinks() >= 1; }, std::chrono::milliseconds(5000)));

    SetAxisPosition(0, 0.0);  // "Zero"
    SetUnits(kScanLinkUnitsInch);
    SetItemScale(0, 12.5);
    SetAxisSource(0, 0x81);
    EXPECT_EQ(CrawlerCommandsNotAcknowledged(), 4);
    // Dropped for silence, connected again (held again), dropped again.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return log.Count("ScanlinkProc | link closed; 4 crawler command(s) not acknowledged, kept for the next connection") >= 2; },
        std::chrono::milliseconds(15000)))
        << log.Text();
    EXPECT_GE(log.Count("ScanlinkProc | server timeout"), 2);
    EXPECT_TRUE(CommandsSince(*unit_, before).empty());
    EXPECT_EQ(CrawlerCommandsNotAcknowledged(), 4);

    unit_->SetScanLinkHeld(false);  // the held connections drop with their unread bytes
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CrawlerCommandsNotAcknowledged() == 0; },
                                       std::chrono::milliseconds(15000)));
    const std::vector<std::string> expected = {"axis 0 position set to 0/65536", "units set to 3",
                                               "item 0 scale set to 819200/65536", "axis 0 source set to 129"};
    EXPECT_EQ(CommandsSince(*unit_, before), expected);
    // Nothing is left to go again: a later refresh adds no command.
    const int accepted = unit_->ScanLinkAccepted();
    RequestRefresh();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return unit_->ScanLinkAccepted() > accepted + 3; },
                                       std::chrono::milliseconds(5000)));
    EXPECT_EQ(CommandsSince(*unit_, before), expected);
    EXPECT_EQ(unit_->ScanLinkRefused(), 0);
    ASSERT_TRUE(WaitForRefresh());
    Locked([](const ScanLinkState& s) {
        EXPECT_EQ(s.units, kScanLinkUnitsInch);
        EXPECT_EQ(s.axisSource[0], 0x81);
        return 0;
    });
}

// A Zero the unit acknowledged (it answered a refresh sent after it) is not
// sent again when the link drops later.
TEST_F(ScanLinkSim, AcknowledgedZeroIsNotSentAgainAfterADrop) {
    LogCapture log;
    Start(SimOptions("127.0.30.11"));
    ASSERT_TRUE(WaitForRefresh());
    const size_t before = unit_->ScanLinkCommands().size();
    SetAxisPosition(0, 0.0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CrawlerCommandsNotAcknowledged() == 0; },
                                       std::chrono::milliseconds(10000)));
    EXPECT_EQ(CommandsSince(*unit_, before), std::vector<std::string>{"axis 0 position set to 0/65536"});

    unit_->SetScanLinkHeld(true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count("ScanlinkProc | server timeout") >= 1; },
                                       std::chrono::milliseconds(10000)));
    unit_->SetScanLinkHeld(false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count("ScanlinkProc | connected") >= 2; },
                                       std::chrono::milliseconds(10000)));
    ASSERT_TRUE(WaitForRefresh());
    SetUnits(kScanLinkUnitsInch);  // after the reconnect: it follows the Zero directly
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CrawlerCommandsNotAcknowledged() == 0 &&
                                                    CommandsSince(*unit_, before).size() >= 2; },
                                       std::chrono::milliseconds(10000)));
    EXPECT_EQ(CommandsSince(*unit_, before),
              (std::vector<std::string>{"axis 0 position set to 0/65536", "units set to 3"}));
    EXPECT_EQ(log.Count("kept for the next connection"), 0);
}

// The whole unit goes (its service and scan-link threads end, as when the
// monitor loses it) and comes back with new threads: a command made in
// between waits in the unit's queue and reaches the crawler once.
TEST_F(ScanLinkSim, CommandMadeWhileTheUnitIsGoneReachesItsNextThread) {
    Start(SimOptions("127.0.30.12"));
    ASSERT_TRUE(WaitForRefresh());
    const size_t before = unit_->ScanLinkCommands().size();
    service_.running = false;
    thread_.join();
    SetAxisPosition(1, 1000.0);
    EXPECT_EQ(CrawlerCommandsNotAcknowledged(), 1);
    service_.running = true;
    thread_ = std::thread(ScanlinkProc, &service_);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Position(1) > 900.0; }, std::chrono::milliseconds(10000)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CrawlerCommandsNotAcknowledged() == 0; },
                                       std::chrono::milliseconds(10000)));
    EXPECT_EQ(CommandsSince(*unit_, before), std::vector<std::string>{"axis 1 position set to 65536000/65536"});
}

// Two units, each with its own crawler link (the monitor starts one
// ScanlinkProc per unit): each link's requests are accepted at the rate a
// single unit's are, and the refresh asked for at a slot start reaches both.
TEST(ScanLinkTwoUnits, EachLinkIsAcceptedAtTheOneUnitRate) {
    LogCapture log;
    // A simulated unit with the program's ScanlinkProc on it, as the monitor
    // runs one per unit; stopped in reverse order when the test ends.
    struct LinkedUnit {
        std::unique_ptr<camsim::Unit> unit;
        picam::Service service;
        std::thread thread;
        ~LinkedUnit() { Stop(); }
        void Stop() {
            service.running = false;
            if (thread.joinable()) thread.join();
            if (unit) unit->Stop();
        }
    };
    const char* addresses[2] = {"127.0.30.8", "127.0.30.9"};
    LinkedUnit links[2];
    auto startLink = [&](int i) {
        links[i].unit = std::make_unique<camsim::Unit>(SimOptions(addresses[i]));
        ASSERT_TRUE(links[i].unit->Start());
        links[i].service.SetHost(addresses[i]);
        links[i].service.running = true;
        links[i].service.connected = true;
        links[i].thread = std::thread(ScanlinkProc, &links[i].service);
    };
    auto stopLink = [&](int i) { links[i].Stop(); };
    // Accepted requests a second over `seconds`, once the link is up.
    auto rate = [&](camsim::Unit& unit, double seconds) {
        const int before = unit.ScanLinkAccepted();
        const auto from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        return (unit.ScanLinkAccepted() - before) / elapsed;
    };

    // One unit alone: the measure.
    startLink(0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return links[0].unit->ScanLinkAccepted() > 10; }, std::chrono::milliseconds(10000)));
    const double alone = rate(*links[0].unit, 2.0);
    // Positions are asked for every 16 ms; an 8 ms pass on a busy machine
    // still manages a good part of that.
    EXPECT_GT(alone, 20.0);

    startLink(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return links[1].unit->ScanLinkAccepted() > 10; }, std::chrono::milliseconds(10000)));
    const int refresh0 = links[0].unit->ScanLinkAccepted(), refresh1 = links[1].unit->ScanLinkAccepted();
    RequestRefresh();  // what a slot start queues: both links carry it
    const double both0 = rate(*links[0].unit, 2.0);
    const double both1 = rate(*links[1].unit, 2.0);
    EXPECT_GT(both0, alone * 0.6) << "alone " << alone;
    EXPECT_GT(both1, alone * 0.6) << "alone " << alone;
    EXPECT_GT(links[0].unit->ScanLinkAccepted(), refresh0);
    EXPECT_GT(links[1].unit->ScanLinkAccepted(), refresh1);
    EXPECT_EQ(links[0].unit->ScanLinkRefused(), 0);
    EXPECT_EQ(links[1].unit->ScanLinkRefused(), 0);
    // The shown crawler is the first unit's; its positions keep coming.
    {
        std::lock_guard<std::mutex> lock(scanLinkLock);
        EXPECT_NE(scanLinkState.axisPosition[0].divisor, 0);
    }
    // The first unit goes: the second one's crawler is shown from then on.
    stopLink(0);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(scanLinkLock);
            return ShownScanLinkPort_locked() != nullptr && scanLinkState.axisPosition[0].divisor != 0 &&
                   strcmp(scanLinkState.axisName[1], "Raster") == 0;
        }, std::chrono::milliseconds(5000)));
    stopLink(1);
    std::lock_guard<std::mutex> lock(scanLinkLock);
    EXPECT_EQ(ShownScanLinkPort_locked(), nullptr);
}

// ---- the simulator's side, byte-exact ------------------------------------------------

Bytes Terminated(Bytes frame) {
    frame.push_back(0);
    return frame;
}

class RawLink {
public:
    bool Connect(const char* address, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &sa.sin_addr);
        return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~RawLink() {
        if (fd_ >= 0) close(fd_);
    }
    bool Send(const Bytes& bytes) { return camsim::SendAllFd(fd_, bytes.data(), bytes.size()); }
    // The next complete frame (without its 0), or empty after `seconds`.
    Bytes NextFrame(double seconds = 2) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            for (size_t i = 0; i < buffer_.size(); ++i) {
                if (buffer_[i] != 0) continue;
                Bytes frame(buffer_.begin(), buffer_.begin() + static_cast<long>(i));
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(i) + 1);
                return frame;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            uint8_t chunk[512];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer_.insert(buffer_.end(), chunk, chunk + n);
        }
        return {};
    }

private:
    int fd_ = -1;
    Bytes buffer_;
};

TEST(ScanLinkSimulatorWire, AnswersTheExampleFramesByteExactly) {
    camsim::Unit unit(SimOptions("127.0.30.6"));
    ASSERT_TRUE(unit.Start());
    RawLink link;
    ASSERT_TRUE(link.Connect("127.0.30.6", unit.Port(8010)));

    // The position request with sequence 0, exactly as on the wire.
    ASSERT_TRUE(link.Send({0x02, 0x20, 0x05, 0x20, 0x01, 0x8F, 0x1D, 0x00}));
    // Every frame from the unit carries positions of both axes with its own
    // sequence (0, 1, ...): the answer, or an unasked update before it.
    uint16_t sequence = 0;
    std::vector<DecodedMessage> m = DecodeFrames(Terminated(link.NextFrame()), sequence++);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].checkMatches);
    ASSERT_EQ(m[0].records.size(), 12u);
    EXPECT_EQ(m[0].records[0], 0x21);
    EXPECT_EQ(m[0].records[1], 0x00);
    EXPECT_EQ(m[0].records[6], 0x21);
    EXPECT_EQ(m[0].records[7], 0x01);

    // A request whose check value is wrong is answered with [01 01 00]: the
    // unit accepted sequence 0 and expects 1.
    ASSERT_TRUE(link.Send(FrameMessage({0xA0, 0x00}, 1, 0xFFFF)));
    bool resync = false;
    for (int i = 0; i < 10 && !resync; ++i) {
        std::vector<DecodedMessage> f = DecodeFrames(Terminated(link.NextFrame()), sequence++);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_TRUE(f[0].checkMatches);
        resync = f[0].records == Bytes{0x01, 0x01, 0x00};
    }
    EXPECT_TRUE(resync);

    // The same request with sequence 1 is then answered: units in mm.
    ASSERT_TRUE(link.Send(FrameMessage({0xA0, 0x00}, 1)));
    bool units = false;
    for (int i = 0; i < 10 && !units; ++i) {
        std::vector<DecodedMessage> f = DecodeFrames(Terminated(link.NextFrame()), sequence++);
        ASSERT_EQ(f.size(), 1u);
        units = f[0].records == Bytes{0xA1, 0x00, 0x02, 0x01};
    }
    EXPECT_TRUE(units);
}

}  // namespace
