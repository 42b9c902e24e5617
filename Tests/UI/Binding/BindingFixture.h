// A simulated unit found by the program's own service monitor (discovery
// on this test's loopback address and stem) and an AppState to bind it in:
// the fixture of the binding tests. Tweak changes the unit of one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "App/AppState.h"
#include "App/CameraBinding.h"
#include "Base/Log.h"
#include "CameraSim/Unit.h"
#include "Video/Camera/Service.h"
#include "Video/Camera/ServiceMonitor.h"

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogSetStderr(false);
        stem_ = "orvexwinbind" + std::to_string(getpid());
        camsim::Options o;
        o.address = "127.0.50.20";
        o.name = stem_;
        o.channels = 2;
        o.cameraId = 0x5A5A;
        Tweak(o);
        unit_ = std::make_unique<camsim::Unit>(o);
        ASSERT_TRUE(unit_->Start());
        picam::SetVersionGate(9000);
        picam::MonitorOptions options;
        options.stem = stem_;
        options.scanlink = false;
        picam::StartServiceMonitor(options);
        app_ = std::make_unique<AppState>();
    }
    // Changes to the simulated unit of one test (its own address included).
    virtual void Tweak(camsim::Options&) {}
    void TearDown() override {
        if (app_) StopAllSlots(*app_);
        picam::StopServiceMonitor();
        if (unit_) unit_->Stop();
        LogSetStderr(true);
    }
    std::string stem_;
    std::unique_ptr<camsim::Unit> unit_;
    std::unique_ptr<AppState> app_;
};
