// The SoundFonts the synthesizer can use: Debian's General MIDI fonts found where they are
// installed, any other .sf2 beside them, and the files a setting names. Index 0 is the default.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zv::audio {

struct SoundFontInfo {
    std::string name;  // file name without extension
    std::filesystem::path path;
};

inline const std::filesystem::path kSystemSoundFontDir = "/usr/share/sounds/sf2";

// In order: the system's choice (the default-GM.sf2 alternative, which points at the best
// General MIDI set installed), FluidR3_GM, TimGM6mb, the other .sf2 files of `dir` by name,
// then `extra` (files that exist, not already listed). A file is listed once, however linked.
std::vector<SoundFontInfo> FindSoundFonts(const std::vector<std::filesystem::path>& extra = {},
                                          const std::filesystem::path& dir = kSystemSoundFontDir);

// The installed fonts and which one is active. Selecting calls `onSelect` with the font, which
// the app connects to its synthesizers.
class SoundFontLibrary {
  public:
    explicit SoundFontLibrary(std::vector<SoundFontInfo> fonts) : fonts_(std::move(fonts)) {}

    const std::vector<SoundFontInfo>& Fonts() const { return fonts_; }
    int Count() const { return int(fonts_.size()); }
    int SelectedIndex() const { return selected_; }
    const SoundFontInfo* Selected() const;
    // False (and nothing changes) for an index out of range.
    bool Select(int index);
    bool SelectByName(const std::string& name);

    std::function<void(const SoundFontInfo&)> onSelect;

  private:
    std::vector<SoundFontInfo> fonts_;
    int selected_ = -1;
};

}  // namespace zv::audio
