#include "app/desktop_sound.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "core/song_gain.h"
#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/fluid/sdl_output.h"
#include "platform/audio/fluid/track_player.h"
#include "platform/audio/mixer.h"
#include "platform/audio/soundfonts.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/haptics.h"
#include "platform/os/settings.h"

namespace zv::app {
namespace {

constexpr int kRate = 44100;
// One constant delay between the players' clocks and the speaker: enough for the device's
// buffer to be filled on time, small enough not to be heard against a tap.
constexpr int kLatencyFrames = 1024;
constexpr float kDefaultGain = 0.5f;
const float kSongHeadroom = float(std::pow(10.0, kMaxSongGainDb / 20));
constexpr const char* kCatSoundFont = "soundfonts/cats.sf2";

// A recorded track heard through the mixer for as long as it lives.
class MixedTrack final : public audio::TrackPlayback {
  public:
    explicit MixedTrack(audio::Mixer& mixer) : mixer_(mixer), player_(mixer.SampleRate()) {
        mixer_.AddSource(player_);
    }
    ~MixedTrack() override { mixer_.RemoveSource(player_); }

    bool Load(const std::filesystem::path& path, std::string* error) override {
        return player_.Load(path, error);
    }
    bool LoadMemory(std::span<const uint8_t> bytes, std::string* error) override {
        return player_.LoadMemory(bytes, error);
    }
    bool IsLoaded() const override { return player_.IsLoaded(); }
    void Play() override { player_.Play(); }
    void Pause() override { player_.Pause(); }
    bool IsPlaying() const override { return player_.IsPlaying(); }
    double Time() const override { return player_.Time(); }
    void SetTime(double seconds) override { player_.SetTime(seconds); }
    void SetPitch(double rate) override { player_.SetPitch(rate); }
    double Pitch() const override { return player_.Pitch(); }
    void SetVolume(float volume) override { player_.SetVolume(volume); }

  private:
    audio::Mixer& mixer_;
    audio::TrackPlayer player_;
};

// The song's input with the song's loudness trim on top of the player's volume, so every
// song is heard at the same loudness whatever the player fades. Main thread, like the players.
class TrimmedSink final : public midi::SynthSink {
  public:
    explicit TrimmedSink(midi::SynthSink& inner) : inner_(inner) {}
    int SampleRate() const override { return inner_.SampleRate(); }
    void Clock(int64_t nowSample) override {
        now_ = nowSample;
        inner_.Clock(nowSample);
    }
    void Schedule(int64_t sample, const midi::SynthCommand& command) override {
        if (command.kind != midi::SynthCommand::Kind::Volume)
            return inner_.Schedule(sample, command);
        volume_ = command.volume;
        midi::SynthCommand trimmed = command;
        trimmed.volume = volume_ * trim_;
        inner_.Schedule(sample, trimmed);
    }
    void SetTrim(float trim) {
        trim_ = trim;
        SetVolume(volume_);
    }
    void SetVolume(float volume) {
        Schedule(now_, {.kind = midi::SynthCommand::Kind::Volume, .volume = volume});
    }

  private:
    midi::SynthSink& inner_;
    int64_t now_ = 0;
    float volume_ = 1;
    float trim_ = 1 / kSongHeadroom;
};

class DesktopSound final : public audio::SoundSystem {
  public:
    bool Open() {
        fonts_ = GameSoundFonts();
        if (fonts_.empty()) {
            log::Warning("no SoundFont is installed (timgm6mb-soundfont): the game runs silent");
            return false;
        }
        // Cat mode asks for SoundFont 1: our own cats, right after the General MIDI set.
        const std::filesystem::path cats = paths::AssetDir() / kCatSoundFont;
        if (std::error_code ec; std::filesystem::is_regular_file(cats, ec))
            fonts_.insert(fonts_.begin() + 1, {cats.stem().string(), cats});
        else
            log::Warning("the cat SoundFont " + cats.string() +
                         " is missing: cat mode sounds "
                         "like the normal one");
        std::string error;
        for (auto* slot : {&song_, &stream_, &ui_}) {
            // The song's synthesizer runs hotter so that quiet songs can be raised to the
            // common loudness; its trim takes the headroom back.
            const float gain = slot == &song_ ? kDefaultGain * kSongHeadroom : kDefaultGain;
            *slot = audio::FluidSynthesizer::Create(kRate, &error, gain);
            if (!*slot || !(*slot)->LoadSoundFont(fonts_.front().path, &error)) {
                log::Warning("the synthesizer cannot start (" + error + "): the game runs silent");
                return false;
            }
        }
        mixer_ = std::make_unique<audio::Mixer>(kRate, kLatencyFrames);
        songTrim_ = std::make_unique<TrimmedSink>(mixer_->AddSynth(*song_));
        songSink_ = songTrim_.get();
        songTrim_->SetVolume(1);  // the headroom is taken back from the first sample
        streamSink_ = &mixer_->AddSynth(*stream_);
        uiSink_ = &mixer_->AddSynth(*ui_);
        output_ = std::make_unique<audio::SdlAudioOutput>(*mixer_);
        if (!output_->Open(&error)) {
            log::Warning("no sound device (" + error + "): the game runs silent");
            return false;
        }
        log::Info("sound: " + fonts_.front().name + " (" + fonts_.front().path.string() + ") at " +
                  std::to_string(kRate) + " Hz");
        return true;
    }

    ~DesktopSound() override {
        if (output_)
            output_->Close();
    }

    midi::SynthSink* SongSink() override { return songSink_; }
    void SetSongGain(float gain) override {
        songTrim_->SetTrim(std::min(gain / kSongHeadroom, 1.f));
    }
    midi::SynthSink* StreamSink() override { return streamSink_; }
    midi::SynthSink* InterfaceSink() override { return uiSink_; }

    void SetMasterVolume(float volume) override {
        {
            std::lock_guard lock(mixer_->RenderLock());
            for (auto* s : {stream_.get(), ui_.get()})
                s->SetVolume(volume);
        }
        // Through the trim, or the song would lose its headroom's attenuation.
        songTrim_->SetVolume(volume);
    }

    std::unique_ptr<audio::TrackPlayback> CreateTrack() override {
        return std::make_unique<MixedTrack>(*mixer_);
    }

    std::vector<std::filesystem::path> SoundFonts() const override {
        std::vector<std::filesystem::path> out;
        for (auto& f : fonts_)
            out.push_back(f.path);
        return out;
    }
    int SelectedSoundFont() const override { return selected_; }
    bool SelectSoundFont(int index) override {
        if (index < 0 || index >= int(fonts_.size()))
            return false;
        if (index == selected_)
            return true;
        std::string error;
        std::lock_guard lock(mixer_->RenderLock());
        // The interface sounds keep the default set: only the music changes voice.
        for (auto* s : {song_.get(), stream_.get()}) {
            if (!s->LoadSoundFont(fonts_[size_t(index)].path, &error)) {
                log::Error("cannot switch the SoundFont: " + error);
                return false;
            }
        }
        selected_ = index;
        return true;
    }

  private:
    std::vector<audio::SoundFontInfo> fonts_;
    std::unique_ptr<audio::FluidSynthesizer> song_, stream_, ui_;
    std::unique_ptr<audio::Mixer> mixer_;
    std::unique_ptr<TrimmedSink> songTrim_;
    midi::SynthSink* songSink_ = nullptr;
    midi::SynthSink* streamSink_ = nullptr;
    midi::SynthSink* uiSink_ = nullptr;
    std::unique_ptr<audio::SdlAudioOutput> output_;
    int selected_ = 0;
};

class DesktopDevices final : public ProfileDevices {
  public:
    explicit DesktopDevices(audio::SoundSystem& sound) : sound_(sound) {}
    bool HapticsEnabled() const override { return os::Haptics::Instance().enabled(); }
    void SetHapticsEnabled(bool on) override { os::Haptics::Instance().SetEnabled(on); }
    void InitSoundBanks() override {}
    int SoundFontCount() const override {
        return std::max<int>(1, int(sound_.SoundFonts().size()));
    }
    int SelectedSoundFont() const override { return sound_.SelectedSoundFont(); }
    void SelectSoundFont(int index) override { sound_.SelectSoundFont(index); }
    // The profile itself stores the choice; nothing else to keep.
    void SaveSoundBankChoice() override {}

  private:
    audio::SoundSystem& sound_;
};

}  // namespace

std::vector<audio::SoundFontInfo> GameSoundFonts() {
    std::vector<audio::SoundFontInfo> fonts = audio::FindSoundFonts();
    const std::string named = Settings::Instance().Text("sound.soundFont");
    if (named.empty())
        return fonts;
    std::vector<audio::SoundFontInfo> chosen = audio::FindSoundFonts({named}, "/nonexistent");
    if (chosen.empty()) {
        log::Warning("sound.soundFont: " + named + " is not a file; playing with " +
                     (fonts.empty() ? std::string("nothing") : fonts.front().name));
        return fonts;
    }
    for (audio::SoundFontInfo& f : fonts)
        if (!std::filesystem::equivalent(f.path, chosen.front().path))
            chosen.push_back(std::move(f));
    return chosen;
}

std::unique_ptr<audio::SoundSystem> OpenDesktopSound() {
    auto sound = std::make_unique<DesktopSound>();
    if (!sound->Open())
        return nullptr;
    return sound;
}

std::shared_ptr<ProfileDevices> MakeDesktopDevices(audio::SoundSystem& sound) {
    return std::make_shared<DesktopDevices>(sound);
}

}  // namespace zv::app
