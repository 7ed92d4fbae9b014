// A fresh install for each test: an empty data folder, default deployment settings, a
// fixed calendar clock, headless profile devices, and no profile, levels or remote
// settings loaded yet.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "../support/temp_dir.h"
#include "core/calendar.h"
#include "core/local_level_group.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"
#include "platform/services/ad_measurement.h"
#include "platform/services/analytics.h"
#include "platform/services/remote_config.h"

namespace zv {

class FreshInstall : public ::testing::Test {
  protected:
    // 2024-03-07 18:05:09 UTC, in a zone two hours east.
    static constexpr int64_t kNow = 1709834709;
    static constexpr int32_t kOffset = 2 * 3600;

    void SetUp() override {
        log::SetStderr(false);
        calendar::SetSource([this] { return calendar::Instant{now, kOffset}; });
        Install(std::make_unique<testing::TempDir>());
    }
    void TearDown() override {
        UserSettings::Reset();
        UserSettings::SetDevices(nullptr);
        services::RemoteConfigService::SetInstance(nullptr);
        ConfigServiceController::app = nullptr;
        services::Analytics::Reset();
        services::AdMeasurement::Reset();
        calendar::SetSource({});
        Settings::Reset();
        log::SetStderr(true);
    }

    // Moves to another empty data folder: what another device sees.
    void Install(std::unique_ptr<testing::TempDir> folder) {
        Restart();
        dir = std::move(folder);
        paths::SetDataDir(dir->path());
        Settings::Reset();
        // Key derivation stays slow in the game; tests only need it to work.
        Settings::Instance().Set("store.kdfIterations", int64_t{1000});
        devices = std::make_shared<HeadlessProfileDevices>();
        UserSettings::SetDevices(devices);
    }
    // The next start of the game on this install.
    void Restart() {
        UserSettings::Reset();
        services::RemoteConfigService::SetInstance(nullptr);
        ConfigServiceController::app = nullptr;
        services::Analytics::Reset();
        services::AdMeasurement::Reset();
    }

    int64_t now = kNow;
    std::unique_ptr<testing::TempDir> dir;
    std::shared_ptr<HeadlessProfileDevices> devices;
};

}  // namespace zv
