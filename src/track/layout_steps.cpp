/*
 * Carries out the reward and flight steps on a TrackLayout, leaving the choices to free functions
 * and storing their results on the layout and its song. The steps build on each other: the gate
 * notes need the drawn options, the flight section is chosen with the gate notes known, diamonds
 * need the star notes, and MidAirPass needs the flight's ends and curve.
 */
#include "track/layout_steps.h"

#include "track/collectibles.h"
#include "track/option_gates.h"

namespace zv {

void LayoutSteps::RehashOperations(TrackLayout&) {
    MathOperation::RehashOperations(*random_);
}

void LayoutSteps::GenerateOptionsEvents(TrackLayout& layout,
                                        const std::vector<NoteTriple>& triples) {
    LevelSong& song = layout.song();
    zv::GenerateOptionsEvents(triples, MathOperation::options.size(), song.durationMs(),
                              song.optionNoteEvents);
}

void LayoutSteps::GenerateMidAirEndPoints(TrackLayout& layout,
                                          const std::vector<NoteTriple>& triples) {
    LevelSong& song = layout.song();
    midAirSection = ChooseMidAirSection(triples, song.simplifiedNoteEvents, song.optionNoteEvents);
    // Without a section the layout's flight indices and the curve stay as they were.
    if (!midAirSection)
        return;
    layout.midAirStartIndex = midAirSection->startIndex;
    layout.midAirEndIndex = midAirSection->endIndex;
    AddFlightKeys(midAirCurve, *midAirSection, layout.tuning().flyHeight);
}

void LayoutSteps::MarkStars(TrackLayout& layout, const std::vector<NoteTriple>&) {
    const auto& simplified = layout.song().simplifiedNoteEvents;
    layout.starNotes = StarNotes(simplified);
    if (placeStarMarker)
        for (const midi::NoteEvent& n : simplified)
            if (layout.starNotes.count(n.Index))
                placeStarMarker(n);
}

void LayoutSteps::MarkDiamonds(TrackLayout& layout, const std::vector<NoteTriple>& triples,
                               int count) {
    layout.diamondNotes = DiamondNotes(triples, layout.starNotes, layout.modes.hideOptions,
                                       layout.song().durationMs(), count);
}

void LayoutSteps::MidAirPass(TrackLayout& layout) {
    const midi::Song& song = layout.song().song();
    // An event's index is its position in the song's list; an index outside it, such as -1 for no
    // flight, gives time 0.
    auto timeOf = [&](int32_t index) {
        return index >= 0 && size_t(index) < song.events.size()
                   ? song.events[size_t(index)].RealTime
                   : 0.f;
    };
    layout.midAirPlanes =
        zv::MidAirPass(layout.planes, layout.midAirStartIndex, layout.midAirEndIndex,
                       timeOf(layout.midAirStartIndex), timeOf(layout.midAirEndIndex), midAirCurve,
                       layout.tuning().playableWidth);
}

}  // namespace zv
