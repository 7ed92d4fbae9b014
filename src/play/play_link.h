// What the character and the music loop ask of play-scene parts that live elsewhere (outcome,
// scoring, streamers, cameras, final stage, HUD, level service, recorded track). The level
// controller implements it; tests override what they look at; defaults are the quiet answers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/engine/pool.h"

namespace zv {

class AnimationCurve;
class Camera;
class NotePlane;

// The recorded music of a real-music level, kept in line with the song's clock.
class RecordedTrack {
  public:
    virtual ~RecordedTrack() = default;
    virtual double TimeSeconds() const = 0;
    virtual void SetTimeSeconds(double seconds) = 0;
    virtual void SetPitch(float pitch) = 0;
};

class PlayLink {
  public:
    virtual ~PlayLink() = default;

    // --- the attempt's flags and its end
    virtual bool GameStarted() const { return false; }
    virtual bool GameEnded() const { return false; }
    virtual bool Failed() const { return false; }
    // The two phases of the error blink, in seconds.
    virtual double ErrorEnterDuration() const { return 0.1; }
    virtual double ErrorStayDuration() const { return 0.1; }
    virtual void LoseLevel() {}
    virtual void WinLevel() {}

    // --- scoring
    virtual void PlaySuccess(bool /*isPerfect*/) {}

    // --- the streamers' planes by note index; null when none is shown for it
    virtual NotePlane* MainPlane(int32_t /*index*/) const { return nullptr; }
    virtual NotePlane* MidAirPlane(int32_t /*index*/) const { return nullptr; }
    // The landing particles of a note without a plane.
    virtual void PlayLandingEffect(Vec3 /*position*/, Vec3 /*scale*/, Color /*color*/,
                                   bool /*isPerfect*/) {}

    // --- cameras
    virtual Camera* MainCamera() const { return nullptr; }
    // The flight ended: the game camera goes above the mid-air camera.
    virtual void OnFlightExit() {}

    // --- the final stage
    virtual void ShowBonusBanner() {}
    // A final-stage jump landed: a higher multiplier and the next instrument.
    virtual void OnFinalJumpLanded() {}

    // --- the music loop: the next note's plane learns which side the character is on
    virtual void UpdateNote() {}

    // --- paths the character follows (keyed by world z, and by tick for the flight)
    virtual const AnimationCurve* AutoPilotCurve() const { return nullptr; }
    virtual const AnimationCurve* MidAirCurve() const { return nullptr; }

    // --- the HUD and the profile
    virtual void SetProgress(float /*fraction*/) {}
    virtual bool InstrumentPickerOpen() const { return false; }
    virtual bool CatMode() const { return false; }
    // The sprite of a General MIDI instrument family (program / 8), for the channel icons.
    virtual std::string InstrumentFamilyIcon(int /*family*/) const { return {}; }

    // --- the level service: one play report per 15 s of song
    virtual void SendPlayRequest() {}

    // --- the recorded track of real-music levels, if any
    virtual RecordedTrack* Track() const { return nullptr; }
};

}  // namespace zv
