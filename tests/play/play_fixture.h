// A play scene that runs: a laid-out track with a plane at every placed note, the runner, the
// music loop on the engine's frames, and a link that records what they ask of the rest.
#pragma once
#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

#include "level_fixture.h"
#include "play/music_loop.h"
#include "play/play_link.h"
#include "play/player_controller.h"
#include "track/auto_pilot.h"
#include "track/note_plane_kinds.h"
#include "track/plane_context.h"

namespace zv::testing {

class RecordingLink : public PlayLink {
  public:
    bool GameStarted() const override { return started; }
    bool GameEnded() const override { return ended; }
    bool Failed() const override { return failed; }
    double ErrorEnterDuration() const override { return enter; }
    double ErrorStayDuration() const override { return stay; }
    void LoseLevel() override {
        ++losses;
        ended = failed = true;
    }
    void WinLevel() override {
        ++wins;
        ended = true;
    }
    void PlaySuccess(bool isPerfect) override {
        ++successes;
        perfects += isPerfect;
    }
    NotePlane* MainPlane(int32_t index) const override {
        auto it = planes.find(index);
        return it == planes.end() ? nullptr : it->second;
    }
    void PlayLandingEffect(Vec3, Vec3, Color, bool) override { ++landingEffects; }
    const AnimationCurve* AutoPilotCurve() const override { return &autoPilot; }
    void UpdateNote() override {
        if (loop)
            loop->UpdateNote();
    }
    void SendPlayRequest() override { ++playReports; }

    bool started = false, ended = false, failed = false;
    double enter = 0.1, stay = 0.1;
    int losses = 0, wins = 0, successes = 0, perfects = 0, landingEffects = 0, playReports = 0;
    RecordedTrack* Track() const override { return track; }
    std::unordered_map<int32_t, NotePlane*> planes;
    AnimationCurve autoPilot;
    RecordedTrack* track = nullptr;
    MusicLoop* loop = nullptr;
};

// Planes judge against the character the test runs.
class CharacterPlaneContext : public PlaneContext {
  public:
    using PlaneContext::PlaneContext;
    Vec3 CharacterPosition() const override {
        return PlayerController::instance ? PlayerController::instance->transform().position()
                                          : Vec3(0);
    }
    void PlayStreamEvent(const midi::NoteEvent& note) override { missSounds.push_back(note); }
    bool HapticsEnabled() const override { return false; }
    void PlaySuccess(bool) override { ++tapHits; }
    std::vector<midi::NoteEvent> missSounds;
    int tapHits = 0;
};

class PlayFixture : public LevelFixture {
  protected:
    void TearDown() override {
        loop.reset();
        MusicLoop::ResetStatics();
        LevelFixture::TearDown();
    }

    // Loads and lays out `bytes`, stands a plane at every placed note and puts the runner at
    // the start. `withPlanes` false leaves every note without a plane.
    LevelController& Build(const std::vector<uint8_t>& bytes, bool withPlanes = true,
                           LevelMode mode = LevelMode::Default) {
        songPlayer.SetSink(&songSink);
        LevelInfo level = Catalogue(bytes);
        level.mode = mode;
        LevelController& c = NewController(level);
        c.levelInfo.activeTracks = {0};
        c.ApplyModeControlAndGeometry();
        c.LoadMidiFile();
        EXPECT_TRUE(c.GenerateTilesNew());
        context = std::make_unique<CharacterPlaneContext>(c.tuning, &c.song);
        if (withPlanes)
            for (const MidiEventData& d : c.layout.planes) {
                if (d.type != MidiEventPlaneType::Note &&
                    d.type != MidiEventPlaneType::PianoTilesNote)
                    continue;
                GameObject& o = engine.CreateObject("Plane", &object->transform());
                o.transform().SetPosition(d.position);
                NotePlane& plane = d.type == MidiEventPlaneType::Note
                                       ? static_cast<NotePlane&>(o.AddComponent<SingleNotePlane>())
                                       : o.AddComponent<PianoTilesNotePlane>();
                plane.noteEvent = d.listEvent();
                plane.context = context.get();
                link.planes[d.listEvent().Index] = &plane;
            }
        PrepareAutoPilotData(c.layout.planes, c.tuning.controlType, c.tuning.width,
                             c.song.optionNoteEvents, {}, link.autoPilot);
        loop = std::make_unique<MusicLoop>(c, link);
        loop->Connect();
        link.loop = loop.get();
        object->AddComponent<MusicLoopRunner>().loop = loop.get();
        character = &CreatePlayerCharacter(engine, &c, &link);
        engine.Step();  // everything starts
        return c;
    }

    // The game starts and the song plays from its start.
    void Start() {
        link.started = true;
        songPlayer.Play();
    }

    // Runs frames until the song ends or the level is over, at most `seconds`.
    void RunSong(double seconds) {
        engine.RunUntil([&] { return !songPlayer.IsPlaying() || link.ended; }, int(seconds * 60));
    }

    // The keys the song's synthesizer was told to start (or, with `off`, to stop).
    std::vector<int> SoundedKeys(bool off = false) const {
        const auto kind =
            off ? midi::SynthCommand::Kind::NoteOff : midi::SynthCommand::Kind::NoteOn;
        std::vector<int> keys;
        for (const auto& cmd : songSink.commands)
            if (cmd.kind == kind)
                keys.push_back(cmd.a);
        return keys;
    }

    CommandSink songSink;  // what the song player sends to its synthesizer
    RecordingLink link;
    std::unique_ptr<CharacterPlaneContext> context;
    std::unique_ptr<MusicLoop> loop;
    PlayerController* character = nullptr;
};

}  // namespace zv::testing
