// The steps of the layout sequence that choose the level's rewards and its flight: the gate
// draw and the gate notes, the star and diamond notes, the flight section and the mid-air
// planes. Installed on a TrackLayout as its hooks; the hooks that are not about rewards or
// flights (start plane, finish, streamers) are passed on to `next`.
#pragma once
#include <functional>

#include "platform/engine/color.h"
#include "platform/engine/random.h"
#include "track/mid_air.h"
#include "track/track_layout.h"

namespace zv {

class LayoutSteps : public LayoutHooks {
  public:
    // The engine's seeded source; a private seed-1 source until one is set.
    void SetRandom(Random* random) { random_ = random ? random : &ownRandom_; }
    Random& random() { return *random_; }

    // The flight's height over the song (ticks to units); scene keys may already be there.
    AnimationCurve midAirCurve;
    std::optional<MidAirSection> midAirSection;
    // Called once per star note, in song order, to put its marker on the progress bar.
    std::function<void(const midi::NoteEvent& note)> placeStarMarker;
    LayoutHooks* next = nullptr;

    void RehashOperations(TrackLayout& layout) override;
    void GenerateOptionsEvents(TrackLayout& layout,
                               const std::vector<NoteTriple>& triples) override;
    void GenerateMidAirEndPoints(TrackLayout& layout,
                                 const std::vector<NoteTriple>& triples) override;
    void MarkStars(TrackLayout& layout, const std::vector<NoteTriple>& triples) override;
    void MarkDiamonds(TrackLayout& layout, const std::vector<NoteTriple>& triples,
                      int count) override;
    void MidAirPass(TrackLayout& layout) override;

    void CreateStartPlane(TrackLayout& layout, const StartSection& s) override {
        if (next)
            next->CreateStartPlane(layout, s);
    }
    void LayOutFinish(TrackLayout& layout, const FinishLayout& f) override {
        if (next)
            next->LayOutFinish(layout, f);
    }
    void HandToStreamers(TrackLayout& layout) override {
        if (next)
            next->HandToStreamers(layout);
    }

  private:
    Random ownRandom_{1};
    Random* random_ = &ownRandom_;
};

}  // namespace zv
