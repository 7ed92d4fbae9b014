#include "app/desktop_sound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "core/song_gain.h"
#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/fluid/sdl_output.h"
#include "platform/audio/fluid/track_player.h"
#include "platform/audio/mixer.h"
#include "platform/audio/soundfonts.h"
#include "platform/engine/engine.h"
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

// What the audio thread has let go of is freed here, on the main thread, once
// the mixer hands it back: nothing is freed in the callback and nothing in use
// is freed.
class Graveyard {
  public:
    void Bury(std::unique_ptr<audio::Synthesizer> s) { synths_.push_back(std::move(s)); }
    void Bury(std::unique_ptr<audio::AudioSource> s) { sources_.push_back(std::move(s)); }
    void Reap(audio::Mixer& mixer) {
        const audio::Mixer::Retired r = mixer.CollectRetired();
        std::erase_if(synths_, [&](auto& s) { return Contains(r.synths, s.get()); });
        std::erase_if(sources_, [&](auto& s) { return Contains(r.sources, s.get()); });
    }

  private:
    template <class T>
    static bool Contains(const std::vector<T*>& list, const T* p) {
        return std::find(list.begin(), list.end(), p) != list.end();
    }
    std::vector<std::unique_ptr<audio::Synthesizer>> synths_;
    std::vector<std::unique_ptr<audio::AudioSource>> sources_;
};

// A recorded track heard through the mixer for as long as it lives.
class MixedTrack final : public audio::TrackPlayback {
  public:
    MixedTrack(audio::Mixer& mixer, Graveyard& graveyard)
        : mixer_(mixer),
          graveyard_(graveyard),
          player_(std::make_unique<audio::TrackPlayer>(mixer.SampleRate())) {
        mixer_.AddSource(*player_);
    }
    ~MixedTrack() override {
        mixer_.RemoveSource(*player_);
        graveyard_.Bury(std::move(player_));
    }

    bool Load(const std::filesystem::path& path, std::string* error) override {
        return player_->Load(path, error);
    }
    bool LoadMemory(std::span<const uint8_t> bytes, std::string* error) override {
        return player_->LoadMemory(bytes, error);
    }
    bool IsLoaded() const override { return player_->IsLoaded(); }
    void Play() override { player_->Play(); }
    void Pause() override { player_->Pause(); }
    bool IsPlaying() const override { return player_->IsPlaying(); }
    double Time() const override { return player_->Time(); }
    void SetTime(double seconds) override { player_->SetTime(seconds); }
    void SetPitch(double rate) override { player_->SetPitch(rate); }
    double Pitch() const override { return player_->Pitch(); }
    void SetVolume(float volume) override { player_->SetVolume(volume); }

  private:
    audio::Mixer& mixer_;
    Graveyard& graveyard_;
    std::unique_ptr<audio::TrackPlayer> player_;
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

enum : size_t { kSong, kStream, kInterface };

// The song's synthesizer runs hotter so that quiet songs can be raised to the common loudness;
// its trim takes the headroom back.
float GainOf(size_t slot) {
    return slot == kSong ? kDefaultGain * kSongHeadroom : kDefaultGain;
}

std::unique_ptr<audio::FluidSynthesizer> LoadedSynth(const std::filesystem::path& font, float gain,
                                                     std::string* error) {
    auto synth = audio::FluidSynthesizer::Create(kRate, error, gain);
    if (synth && !synth->LoadSoundFont(font, error))
        synth.reset();
    return synth;
}

// The song, single-note and interface synthesizers, loaded together.
struct Bank {
    std::array<std::unique_ptr<audio::FluidSynthesizer>, 3> synths;
    std::string error;  // empty when all three loaded
};

// `stop` ends the work between synthesizers, so that quitting early waits for one load at most.
Bank LoadBank(const std::filesystem::path& font, const std::atomic<bool>& stop) {
    Bank b;
    for (size_t i = 0; i < b.synths.size(); ++i) {
        if (stop.load()) {
            b.error = "stopped";
            break;
        }
        if (!(b.synths[i] = LoadedSynth(font, GainOf(i), &b.error)))
            break;
    }
    return b;
}

class DesktopSound final : public audio::SoundSystem {
  public:
    // The sound device is opened first, with silent stand-ins on the mixer: without one nothing
    // is loaded, and with one the SoundFont loads on a worker while the first frames draw.
    bool Open(Engine* engine) {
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
        mixer_ = std::make_unique<audio::Mixer>(kRate, kLatencyFrames);
        for (size_t i = 0; i < synths_.size(); ++i) {
            synths_[i] = std::make_unique<audio::NullSynthesizer>(kRate);
            ports_[i] = &mixer_->AddSynth(*synths_[i]);
        }
        songTrim_ = std::make_unique<TrimmedSink>(*ports_[kSong]);
        songTrim_->SetVolume(1);  // the headroom is taken back from the first sample
        output_ = std::make_unique<audio::SdlAudioOutput>(*mixer_);
        std::string error;
        if (!output_->Open(&error)) {
            log::Warning("no sound device (" + error + "): the game runs silent");
            return false;
        }
        // The worker tells the main thread through the engine; every call here also looks.
        loader_ = std::async(std::launch::async, [this, engine, alive = std::weak_ptr<int>(alive_),
                                                  font = fonts_.front().path] {
            Bank bank = LoadBank(font, stopLoading_);
            if (engine)
                engine->Post([this, alive] {
                    if (alive.lock())
                        JoinBank();
                });
            return bank;
        });
        return true;
    }

    ~DesktopSound() override {
        // The audio thread stops first; then nothing renders what is freed below.
        if (output_)
            output_->Close();
        stopLoading_ = true;
        if (loader_.valid())
            loader_.wait();
    }

    midi::SynthSink* SongSink() override {
        JoinBank();
        return songTrim_.get();
    }
    void SetSongGain(float gain) override {
        songTrim_->SetTrim(std::min(gain / kSongHeadroom, 1.f));
    }
    midi::SynthSink* StreamSink() override {
        JoinBank();
        return ports_[kStream];
    }
    midi::SynthSink* InterfaceSink() override {
        JoinBank();
        return ports_[kInterface];
    }

    void SetMasterVolume(float volume) override {
        JoinBank();
        midi::SynthCommand c;
        c.kind = midi::SynthCommand::Kind::Volume;
        c.volume = volume;
        for (size_t slot : {kStream, kInterface})
            mixer_->Send(*ports_[slot], c);
        // Through the trim, or the song would lose its headroom's attenuation.
        songTrim_->SetVolume(volume);
    }

    std::unique_ptr<audio::TrackPlayback> CreateTrack() override {
        JoinBank();
        return std::make_unique<MixedTrack>(*mixer_, graveyard_);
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
        // A choice made while the first bank still loads waits for it.
        if (loader_.valid())
            loader_.wait();
        JoinBank();
        // New synthesizers are loaded here, off the audio thread, and swapped in whole; the
        // interface sounds keep the default set: only the music changes voice.
        std::string error;
        const std::filesystem::path& font = fonts_[size_t(index)].path;
        auto song = LoadedSynth(font, GainOf(kSong), &error);
        auto stream = song ? LoadedSynth(font, GainOf(kStream), &error) : nullptr;
        if (!song || !stream) {
            log::Error("cannot switch the SoundFont: " + error);
            return false;
        }
        SwapIn(kSong, std::move(song));
        SwapIn(kStream, std::move(stream));
        selected_ = index;
        return true;
    }

  private:
    void SwapIn(size_t slot, std::unique_ptr<audio::Synthesizer> next) {
        mixer_->SwapSynth(*ports_[slot], *next);
        graveyard_.Bury(std::exchange(synths_[slot], std::move(next)));
    }

    // Main thread: once the worker is done, its synthesizers replace the stand-ins.
    void JoinBank() {
        graveyard_.Reap(*mixer_);
        if (!loader_.valid() ||
            loader_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        Bank bank = loader_.get();
        if (!bank.error.empty()) {
            log::Warning("the synthesizer cannot start (" + bank.error + "): the game runs silent");
            return;
        }
        for (size_t i = 0; i < synths_.size(); ++i)
            SwapIn(i, std::move(bank.synths[i]));
        log::Info("sound: " + fonts_.front().name + " (" + fonts_.front().path.string() + ") at " +
                  std::to_string(kRate) + " Hz");
    }

    std::vector<audio::SoundFontInfo> fonts_;
    // Declared before the mixer and the output so that they are gone when these are freed.
    Graveyard graveyard_;
    std::array<std::unique_ptr<audio::Synthesizer>, 3> synths_;
    std::unique_ptr<audio::Mixer> mixer_;
    std::array<midi::SynthSink*, 3> ports_{};
    std::unique_ptr<TrimmedSink> songTrim_;
    std::unique_ptr<audio::SdlAudioOutput> output_;
    std::future<Bank> loader_;
    std::atomic<bool> stopLoading_{false};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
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
    if (!sound->Open(Engine::Current()))
        return nullptr;
    return sound;
}

std::shared_ptr<ProfileDevices> MakeDesktopDevices(audio::SoundSystem& sound) {
    return std::make_shared<DesktopDevices>(sound);
}

}  // namespace zv::app
