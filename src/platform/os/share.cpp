/*
 * Saves a picture as a PNG and puts text on a clipboard, reporting the two results separately so
 * that a failed picture does not hold back the text. Share picks an unused file name in the
 * folder, passes the pixels to WritePng and then gives subject and text to the clipboard. One
 * service, held in a function-local static, is made on first use. SetClipboard swaps the clipboard
 * inside it and Reset destroys it, so a reference taken from Instance must not be used after a
 * Reset.
 */
#include "platform/os/share.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"

namespace zv::os {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<ShareService>& installedShare() {
    static std::unique_ptr<ShareService> s;
    return s;
}

fs::path DefaultFolder() {
    const char* h = std::getenv("HOME");
    std::error_code ec;
    // The error_code overload makes an unreadable home count as having no such folder instead of
    // throwing.
    if (h && *h && fs::is_directory(fs::path(h) / "Pictures", ec))
        return fs::path(h) / "Pictures";
    return paths::DataDir();
}

}  // namespace

bool WritePng(const fs::path& file, const Image& image) {
    // The product is taken in size_t, and the row loop relies on it: a 2 x 3 picture must hold
    // exactly 2 * 3 * 4 = 24 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * image.height * 4) {
        log::Error("share: picture has no pixels or the wrong size");
        return false;
    }
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        log::Error("share: cannot write " + file.string());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a nonzero value, which skips the block. ok
    // is set after the last call that can jump, so it is still false then.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, image.rgba.data() + size_t(y) * size_t(image.width) * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show only here. fclose stands first so
    // that the file is closed even when ok is already false.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        log::Error("share: writing " + file.string() + " failed");
        // A half-written picture is removed, so a file that stays behind is complete.
        std::error_code ec;
        fs::remove(file, ec);
    }
    return ok;
}

ShareService::ShareService()
    : folder(DefaultFolder()), clipboard_(std::make_unique<MemoryClipboard>()) {}

ShareService& ShareService::Instance() {
    auto& s = installedShare();
    if (!s)
        s.reset(new ShareService());
    return *s;
}

void ShareService::SetClipboard(std::unique_ptr<Clipboard> clipboard) {
    Instance().clipboard_ = clipboard ? std::move(clipboard) : std::make_unique<MemoryClipboard>();
}

void ShareService::Reset() {
    installedShare().reset();
}

ShareResult ShareService::Share(const std::string& subject, const std::string& text,
                                const std::optional<Image>& picture) {
    ShareResult r;
    if (picture) {
        std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm tm{};
        localtime_r(&t, &tm);
        char name[64];
        std::strftime(name, sizeof name, "Zorvane_%Y-%m-%d_%H-%M-%S", &tm);
        std::error_code ec;
        fs::create_directories(folder, ec);
        fs::path file = folder / (std::string(name) + ".png");
        // Shares within the same second would get the same name: the second one gets "_2", the
        // next "_3".
        for (int n = 2; fs::exists(file, ec); ++n)
            file = folder / (std::string(name) + "_" + std::to_string(n) + ".png");
        if (WritePng(file, *picture))
            r.picture = file;
    }
    // An empty subject adds no blank line above the text.
    r.textCopied = clipboard_->SetText(subject.empty() ? text : subject + "\n" + text);
    log::Info(
        "share: " +
        std::string(r.textCopied ? "text copied to the clipboard" : "could not copy the text") +
        (r.picture.empty() ? "" : "; picture saved as " + r.picture.string()));
    return r;
}

}  // namespace zv::os
