// Sharing on the desktop: the screen picture is saved as a PNG and the text goes to the
// clipboard, where the player pastes it wherever they like. Headless runs keep the text
// in memory; the windowed game sets the window system's clipboard (os/sdl/sdl_services.h).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::os {

// 8-bit RGBA pixels, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// False, with the reason logged, when the file could not be written.
bool WritePng(const std::filesystem::path& file, const Image& image);

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual bool SetText(const std::string& text) = 0;
    virtual std::string GetText() = 0;
};

class MemoryClipboard final : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        text_ = text;
        return true;
    }
    std::string GetText() override { return text_; }

  private:
    std::string text_;
};

struct ShareResult {
    std::filesystem::path picture;  // empty when no picture was given or it failed
    bool textCopied = false;
};

class ShareService {
  public:
    static ShareService& Instance();
    // Replaces the clipboard; null restores the one in memory.
    static void SetClipboard(std::unique_ptr<Clipboard> clipboard);
    static void Reset();

    // Pictures go to this folder ("Pictures" under home when it exists, else the data folder).
    std::filesystem::path folder;

    ShareResult Share(const std::string& subject, const std::string& text,
                      const std::optional<Image>& picture);
    Clipboard& clipboard() { return *clipboard_; }

  private:
    ShareService();
    std::unique_ptr<Clipboard> clipboard_;
};

}  // namespace zv::os
