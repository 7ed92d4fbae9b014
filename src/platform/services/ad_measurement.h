// The ad-measurement service on the desktop: it keeps the player's network-upload permission
// in "ad-measurement.json" in the data folder, so the answer holds across starts. Until the
// player has said yes it counts as opted out: nothing is shared without an answer.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>

namespace zv::services {

class AdMeasurement {
  public:
    explicit AdMeasurement(std::filesystem::path file);

    // The service in the data folder; read from its file on first use.
    static AdMeasurement& Instance();
    // Drops it (tests); the next Instance() reads the data folder of that moment.
    static void Reset();

    bool hasOptedOutOfUploads() const { return !allowed_; }
    // Stores the permission at once; a write that fails is logged and the answer held for the run.
    void canUploadNetworkData(bool allowed);
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    bool allowed_ = false;
};

}  // namespace zv::services
