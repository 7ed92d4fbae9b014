// A private X server (Xvfb) for window tests and benchmarks on machines without a display:
// started on a free display number, with Mesa's software renderer selected, and stopped
// when the object goes.
#pragma once
#include <memory>
#include <string>

namespace zv {

class XvfbDisplay {
  public:
    // Null, with the reason in `why`, when Xvfb is missing or does not come up in time.
    static std::unique_ptr<XvfbDisplay> Start(std::string* why, int width = 1280, int height = 800);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }  // ":N", also put in DISPLAY

  private:
    XvfbDisplay(int pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    int pid_;
    std::string name_;
};

}  // namespace zv
