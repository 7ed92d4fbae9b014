/*
 * Plays the clips of whichever AudioController woke last, through the player in GlobalRefs, and
 * sets the master volume once when the scene starts.
 */
#include "shell/audio_controller.h"

#include "core/user_settings.h"
#include "shell/global_refs.h"

namespace zv {

void AudioController::Awake() {
    instance_ = this;
}

void AudioController::OnDestroy() {
    // A new scene's controller may have woken before the old one goes; its registration must then
    // stay.
    if (instance_ == this)
        instance_ = nullptr;
}

void AudioController::Start() {
    ShellAudio::SetMasterVolume(UserSettings::Instance().soundsEnabled ? 1.f : 0.f);
}

// The sounds go through the shared interface-sound player, which outlives the scene.
void AudioController::Play(SoundClip AudioController::*clip) {
    // The member pointer picks the clip from the current instance, so a scene's own choice of
    // sounds is used.
    AudioController* self = instance_;
    GlobalRefs* refs = GlobalRefs::instance();
    if (self && refs)
        refs->audioSource.PlayOneShot(self->*clip);
}

void AudioController::PlaySelect() {
    Play(&AudioController::audioSelect);
}
void AudioController::PlayUnselect() {
    Play(&AudioController::audioDeselect);
}
void AudioController::PlayCorrect() {
    Play(&AudioController::audioCorrect);
}
void AudioController::PlayWrong() {
    Play(&AudioController::audioWrong);
}
void AudioController::PlayFinish() {
    Play(&AudioController::audioFinish);
}

}  // namespace zv
