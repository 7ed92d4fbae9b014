/*
 * Builds the list of SoundFont files in order of preference and keeps the choice among them. Each
 * candidate passes one filter that drops non-files and files already listed under another path, so
 * the first path wins. Selecting by name ends in selecting by index, so both run the callback.
 */
#include "platform/audio/soundfonts.h"

#include <algorithm>
#include <system_error>

namespace zv::audio {

namespace fs = std::filesystem;

std::vector<SoundFontInfo> FindSoundFonts(const std::vector<fs::path>& extra, const fs::path& dir) {
    std::vector<SoundFontInfo> out;
    auto has = [&](const fs::path& p) {
        std::error_code ec;
        for (const SoundFontInfo& f : out) {
            if (f.path == p || fs::equivalent(f.path, p, ec))
                return true;
        }
        return false;
    };
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        if (!fs::is_regular_file(p, ec) || has(p))
            return;
        // An alternatives link is named after the set it points at.
        const fs::path real = fs::canonical(p, ec);
        // If default-GM.sf2 links to FluidR3_GM.sf2, the entry is named FluidR3_GM but keeps the
        // link's path, and the direct path is then skipped as a duplicate.
        out.push_back({(ec ? p : real).stem().string(), p});
    };
    add(dir / "default-GM.sf2");
    add(dir / "FluidR3_GM.sf2");
    add(dir / "TimGM6mb.sf2");
    std::vector<fs::path> others;
    std::error_code ec;
    // A missing directory sets `ec`, which skips the loop; the extra files are still added.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path p = it->path();
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".sf2")
            others.push_back(p);
    }
    // Directory iteration has no defined order, so sorting keeps the indexes the same from run to
    // run.
    std::sort(others.begin(), others.end());
    for (const fs::path& p : others)
        add(p);
    for (const fs::path& p : extra)
        add(p);
    return out;
}

const SoundFontInfo* SoundFontLibrary::Selected() const {
    return selected_ >= 0 ? &fonts_[size_t(selected_)] : nullptr;
}

bool SoundFontLibrary::Select(int index) {
    if (index < 0 || index >= Count())
        return false;
    // Set before the callback, so that Selected() already gives the new font inside it.
    selected_ = index;
    if (onSelect)
        onSelect(fonts_[size_t(index)]);
    return true;
}

bool SoundFontLibrary::SelectByName(const std::string& name) {
    for (int i = 0; i < Count(); ++i) {
        if (fonts_[size_t(i)].name == name)
            return Select(i);
    }
    return false;
}

}  // namespace zv::audio
