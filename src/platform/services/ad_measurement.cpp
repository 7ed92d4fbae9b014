/*
 * Keeps one yes-or-no permission in memory and in a small JSON file. The constructor reads the
 * file once, and canUploadNetworkData changes the memory copy first and then rewrites the file. A
 * missing, oversized or malformed file leaves the permission off.
 */
#include "platform/services/ad_measurement.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/net/json_record.h"

namespace zv::services {
namespace {

constexpr const char* kKey = "canUploadNetworkData";
// Far more than the one flag needs; a larger file is no answer of ours.
constexpr std::uintmax_t kMaxBytes = 4096;

std::unique_ptr<AdMeasurement>& instance() {
    static std::unique_ptr<AdMeasurement> s;
    return s;
}

}  // namespace

AdMeasurement::AdMeasurement(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    // file_size returns the largest uintmax_t on an error, so a file that cannot be measured also
    // counts as too large.
    if (!std::filesystem::is_regular_file(file_, ec) ||
        std::filesystem::file_size(file_, ec) > kMaxBytes)
        return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try {
        const json::Json j = json::Parse(text.str());
        // Requires a JSON true: the string "true" or the number 1 leaves uploads off.
        allowed_ = j.is_object() && j.contains(kKey) && j[kKey].is_boolean() && j[kKey].get<bool>();
    } catch (const std::exception& e) {
        log::Warning("ad measurement: " + file_.string() + " unreadable, uploads off: " + e.what());
    }
}

AdMeasurement& AdMeasurement::Instance() {
    auto& s = instance();
    if (!s)
        s = std::make_unique<AdMeasurement>(paths::DataDir() / "ad-measurement.json");
    return *s;
}

void AdMeasurement::Reset() {
    instance().reset();
}

void AdMeasurement::canUploadNetworkData(bool allowed) {
    allowed_ = allowed;
    json::Json j = json::Json::object();
    j[kKey] = allowed;
    // Written beside the target and renamed over it, so a reader sees the old file or the new one,
    // not half of one. The inner block closes the stream before the rename.
    std::filesystem::path tmp = file_;
    tmp += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump() << '\n';
        if (!out)
            ec = std::make_error_code(std::errc::io_error);
    }
    if (!ec)
        std::filesystem::rename(tmp, file_, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        log::Warning("ad measurement: cannot store the upload permission in " + file_.string());
    }
}

}  // namespace zv::services
