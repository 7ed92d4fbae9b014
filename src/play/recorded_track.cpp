/*
 * Loads a level's recorded music and keeps one playback object that the level starts, pauses and
 * resumes, while its time and pitch can be set from outside. Loading runs as a routine: a download
 * address takes precedence over a packaged file, and a failed download leads to a retry question,
 * not to the packaged file. Play and Pause record the wish in flags even while no track exists,
 * and the loading code reads them once a track is ready. The dialogs and the download go through a
 * replaceable shell, the component's own or the installed one.
 */
#include "play/recorded_track.h"

#include "core/level_group.h"
#include "core/messages.h"
#include "platform/audio/sound_system.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"

namespace zv {

namespace {
RecordedMusicShell*& CurrentShell() {
    static RecordedMusicShell* shell = nullptr;
    return shell;
}
}  // namespace

RecordedMusicShell& RecordedMusicShell::Current() {
    static RecordedMusicShell none;
    return CurrentShell() ? *CurrentShell() : none;
}

void RecordedMusicShell::Install(RecordedMusicShell* shell) {
    CurrentShell() = shell;
}

RecordedMusicShell& RecordedMusic::Shell() const {
    return shell ? *shell : RecordedMusicShell::Current();
}

std::filesystem::path RecordedMusic::PackagedPath(const std::string& localPath) {
    namespace fs = std::filesystem;
    if (localPath.empty())
        return {};
    const fs::path root = paths::AssetDir().lexically_normal();
    const fs::path folder = LevelGroupController::LevelGroupRef().parent_path();
    const fs::path path = (folder / fs::path(localPath)).lexically_normal();
    // A level record may come from anywhere: its path must stay among the packaged files.
    const fs::path inside = path.lexically_relative(root);
    // The check works on the text of the normalised paths. With a folder one level below the root,
    // "../a" stays inside and passes, while "../../a" yields a relative path starting with ".."
    // and is refused. An absolute localPath replaces the folder in the join, so it meets the same
    // test.
    if (inside.empty() || *inside.begin() == ".." || inside.is_absolute())
        return {};
    return path;
}

void RecordedMusic::Load(const LevelInfo& level) {
    if (loading_)
        StopRoutine(loading_);
    loading_ = StartRoutine(LoadRoutine(level.url, level.localPath));
}

Routine RecordedMusic::LoadRoutine(std::string url, std::string localPath) {
    if (!url.empty()) {
        RecordedMusicShell& s = Shell();
        s.ShowLoading();
        struct Fetch {
            bool done = false;
            RecordedMusicShell::Clip clip;
        };
        // Shared with the callback, so an answer that comes after Load has stopped this routine
        // still has somewhere to write.
        auto fetch = std::make_shared<Fetch>();
        s.GetAudioClip(url, [fetch](RecordedMusicShell::Clip clip) {
            fetch->clip = std::move(clip);
            fetch->done = true;
        });
        WaitUntil arrived{[fetch] { return fetch->done; }};
        co_await arrived;
        s.HideLoading();
        if (Take(fetch->clip))
            co_return;
        // Try again restarts the whole loading; no leaves the level without its track.
        s.Confirm(kRetryQuestion,
                  [this, url, localPath, alive = std::weak_ptr<int>(alive_)](bool yes) {
                      // The answer may come after the component is gone; the expired weak pointer
                      // then keeps `this` from being touched.
                      if (yes && !alive.expired())
                          loading_ = StartRoutine(LoadRoutine(url, localPath));
                  });
        co_return;
    }
    if (!localPath.empty()) {
        const std::filesystem::path path = PackagedPath(localPath);
        track_ = audio::SoundSystem::Current().CreateTrack();
        std::string error;
        if (!path.empty() && track_->Load(path, &error)) {
            if (wanted_)
                track_->Play();
            co_return;
        }
        log::Error("the recorded track \"" + localPath + "\" cannot be loaded" +
                   (error.empty() ? std::string() : ": " + error));
        // Drops the unusable track, so the other methods treat it as not loaded.
        track_.reset();
    }
    ShowMessage(kNoTrackMessage);
}

bool RecordedMusic::Take(const RecordedMusicShell::Clip& clip) {
    if (!clip || clip->empty())
        return false;
    // Held locally until it decodes, so a failure leaves track_ as it was.
    auto track = audio::SoundSystem::Current().CreateTrack();
    std::string error;
    if (!track->LoadMemory(*clip, &error)) {
        log::Error("the downloaded track cannot be played: " + error);
        return false;
    }
    track_ = std::move(track);
    if (wanted_)
        track_->Play();
    return true;
}

void RecordedMusic::Play() {
    // started_ stays set from here on, which lets Resume tell a paused song from one not yet
    // begun.
    started_ = wanted_ = true;
    if (track_)
        track_->Play();
}

void RecordedMusic::Pause() {
    wanted_ = false;
    if (track_)
        track_->Pause();
}

void RecordedMusic::Resume() {
    // A pause during the run-up leaves the start to the song's start.
    if (started_)
        Play();
}

double RecordedMusic::TimeSeconds() const {
    return track_ ? track_->Time() : 0.0;
}

void RecordedMusic::SetTimeSeconds(double seconds) {
    if (track_)
        track_->SetTime(seconds);
}

void RecordedMusic::SetPitch(float pitch) {
    if (track_)
        track_->SetPitch(double(pitch));
}

void RecordedMusic::Update() {
    // Unscaled time keeps the playback advancing independently of the engine's time scale.
    if (track_)
        track_->Advance(engine().time().unscaledDeltaTime);
}

void RecordedMusic::OnDestroy() {
    track_.reset();
}

}  // namespace zv
