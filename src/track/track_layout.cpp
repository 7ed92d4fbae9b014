/*
 * Turns a song's simplified notes into a track: a start section, one positioned plane and one tick
 * region per note, and the finish. GenerateTilesNew runs the passes in a fixed order: it thins the
 * notes, settles tile lengths, lets the hooks choose special notes, ranks pitches, groups notes
 * into phrases, places them and, for some control types, reworks their x. The passes share the
 * song's note list and tileTicks_, which runs parallel to it, so the list must not change once the
 * lengths are settled.
 */
#include "track/track_layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/messages.h"

namespace zv {

const char* PlaneTypeName(MidiEventPlaneType type) {
    return NameOf(type).value_or("").data();
}

namespace {

// Single-precision approximate equality, as lanes are compared.
bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), FLT_MIN * 8);
}

}  // namespace

TrackLayout::TrackLayout(LevelSong& song, const LevelTuning& tuning)
    : song_(song), tuning_(tuning) {
    notePositionGetter = [this](const midi::NoteEvent& n, const midi::NoteEvent& p, const Vec3& pp,
                                float ex,
                                int k) { return GetNotePositionFromPrevious(n, p, pp, ex, k); };
}

bool TrackLayout::GenerateStartSection() {
    if (song_.simplifiedNoteEvents.empty() || !song_.loaded())
        return false;
    const midi::NoteEvent& first = song_.simplifiedNoteEvents.front();
    const int64_t t0 = song_.GetEvent(first).absoluteTime;
    NoteRegion start;
    start.index = -1;
    start.startTicks = 0;
    start.endTicks = std::max<int64_t>(t0 - 10, 1);
    start.nextStartTicks = t0;
    start.nextIndex = first.Index;
    noteRegionMap[-1] = start;
    activeRegion = start;

    const float u = song_.effectiveUnitsPerTick();
    StartSection s;
    s.planePosition = Vec3(0, 0, u * float(tuning_.planeZOffset) - tuning_.initialSpace);
    // With initialSpace 5, 0.01 units per tick, 470 end ticks and no z offset, the length is 19.4
    // at z -5. Half of it, 9.7, reaches from there to 4.7, the z of the end tick.
    s.planeLength = std::max(2 * tuning_.initialSpace + 2 * u * float(start.endTicks), 0.01f);
    startSection = s;
    hooks_->CreateStartPlane(*this, s);
    return true;
}

// Binary search over keys kept in ascending order. An absent key gives the place where it would
// go: in -1, 4, 9 key 5 gives 2 and key 10 gives 3, the end. Callers must therefore compare the
// key they find.
size_t NoteRegionMap::Position(int32_t key) const {
    return size_t(std::lower_bound(items_.begin(), items_.end(), key,
                                   [](const value_type& v, int32_t k) { return v.first < k; }) -
                  items_.begin());
}

NoteRegionMap::iterator NoteRegionMap::find(int32_t key) {
    const size_t i = Position(key);
    return i < items_.size() && items_[i].first == key ? begin() + ptrdiff_t(i) : end();
}

NoteRegionMap::const_iterator NoteRegionMap::find(int32_t key) const {
    const size_t i = Position(key);
    return i < items_.size() && items_[i].first == key ? begin() + ptrdiff_t(i) : end();
}

const NoteRegion& NoteRegionMap::at(int32_t key) const {
    auto it = find(key);
    if (it == end())
        throw std::out_of_range("no note region for note " + std::to_string(key));
    return it->second;
}

NoteRegion& NoteRegionMap::at(int32_t key) {
    return const_cast<NoteRegion&>(std::as_const(*this).at(key));
}

// Keys that arrive in ascending order are appended without a search; others are inserted in place,
// which keeps the order Position relies on. A missing key gets a blank region. A later insert may
// move the entries, so don't keep the reference across one.
NoteRegion& NoteRegionMap::operator[](int32_t key) {
    if (items_.empty() || items_.back().first < key)
        return items_.emplace_back(key, NoteRegion{}).second;
    const size_t i = Position(key);
    if (i == items_.size() || items_[i].first != key)
        items_.insert(items_.begin() + ptrdiff_t(i), {key, NoteRegion{}});
    return items_[i].second;
}

bool TrackLayout::GenerateTilesNew() {
    hooks_->RehashOperations(*this);
    if (song_.simplifiedNoteEvents.empty() || !song_.loaded()) {
        ShowMessage(kNoNotesMessage);
        return false;
    }
    // Thinning comes first because the caps depend on which note follows which, and the later
    // passes work on the thinned list.
    Thin();
    ComputeCaps();
    const std::vector<NoteTriple> triples = Triples();
    const double minutes = song_.durationMs() / 1000.0 / 60.0;
    diamondBudget = int((modes.hideOptions ? 2.0 : 1.0) * (minutes * 12.0));
    if (!modes.hideOptions)
        hooks_->GenerateOptionsEvents(*this, triples);
    if (!modes.hideMidAir)
        hooks_->GenerateMidAirEndPoints(*this, triples);
    if (!modes.hideStars)
        hooks_->MarkStars(*this, triples);
    if (!modes.zenMode)
        hooks_->MarkDiamonds(*this, triples, diamondBudget);
    // The hooks have to run before this point, as PlaceNotes copies the option, star and diamond
    // choices into the planes.
    ComputePitchRanks();
    PlaceNotes(Phrases());
    if (modes.showBackgroundEvents)
        CollectBackground();
    LayOutFinish();
    if ((modes.controlType == ControlType::Default ||
         modes.controlType == ControlType::BeatSwipe) &&
        !planes.empty())
        Weave();
    if (midAirStartIndex > 0)
        hooks_->MidAirPass(*this);
    std::vector<int64_t>().swap(tileTicks_);  // only the passes above read it
    laidOut = true;
    hooks_->HandToStreamers(*this);
    return true;
}

void TrackLayout::Thin() {
    float interval = 0;
    switch (modes.controlType) {
        case ControlType::ZigZag:
            mainExitDistance = -120.f;
            interval = tuning_.zigZagControlMinInterval;
            break;
        case ControlType::Tap:
            mainExitDistance = -100.f;
            interval = tuning_.tapControlMinIntervalMs;
            break;
        case ControlType::Swipe:
            interval = tuning_.swipeControlMinIntervalMs;
            break;
        default:
            return;
    }
    auto& list = song_.simplifiedNoteEvents;
    // Each entry is compared with the last one kept.
    size_t kept = 1;
    // With an interval of 200, notes at 0, 150, 250 and 400 leave 0 and 250: 150 is too close to
    // 0, and 400 too close to 250.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].RealTime - list[kept - 1].RealTime >= interval)
            list[kept++] = list[i];
    // kept starts at 1 even for an empty list, so the minimum keeps resize from adding a blank
    // note.
    list.resize(std::min(kept, list.size()));
    if (modes.controlType == ControlType::Tap && !list.empty() &&
        float(list.back().Duration) < tuning_.tapControlMinIntervalMs)
        list.pop_back();
}

// Settles the tile length of every note. A cap replaces the length rather than limiting it, so in
// zig-zag mode a note of 100 ticks with the next one 480 later gets a tile of 480. Outside the
// piano and zig-zag modes only an overlap is cut: a tile of 600 with 480 to the next note becomes
// 480. The last note has no successor and gets no cap.
void TrackLayout::ComputeCaps() {
    const auto& list = song_.simplifiedNoteEvents;
    const int64_t longest = song_.EffectiveMaxNodeLength();
    // Caps are only ever set here, so on the first layout a note's tile before its cap is
    // simply its length up to the longest tile.
    const bool fresh = song_.maxLengthMap.empty();
    // fresh is read once before the loop, because the first cap written makes the map non-empty
    // and would switch the remaining notes to the other branch.
    auto uncapped = [&](const midi::NoteEvent& n) {
        return fresh ? std::min<int64_t>(song_.GetEvent(n).NoteLength, longest)
                     : song_.GetNoteLengthTicks(n);
    };
    tileTicks_.assign(list.size(), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        const midi::NoteEvent& p = list[i];
        const int64_t tile = uncapped(p);
        std::optional<int64_t> cap;
        if (i + 1 < list.size()) {
            const midi::NoteEvent& q = list[i + 1];
            const int64_t gap = q.Tick - p.Tick;
            if (modes.pianoTiles) {
                if (p.Length < 2 * longest)
                    cap = 2 * longest;
                else if (q.Tick < p.Tick + p.Length)
                    cap = gap;
            } else if (modes.zigZag) {
                cap = int64_t(std::max(float(gap), 10.f));
            } else if (q.Tick < p.Tick + tile) {
                cap = gap;
            }
        }
        if (cap)
            song_.maxLengthMap[p.Index] = *cap;
        tileTicks_[i] = cap && !tuning_.showZFighting ? *cap : tile;
    }
}

// Finds the note's slot by its address, so only an element of the note list itself can hit
// tileTicks_. A copy, or a call after GenerateTilesNew has released the table, gets the song's own
// length instead.
int64_t TrackLayout::TileTicks(const midi::NoteEvent& n) const {
    const auto& list = song_.simplifiedNoteEvents;
    if (!list.empty() && &n >= list.data() && &n < list.data() + list.size() &&
        tileTicks_.size() == list.size())
        return tileTicks_[size_t(&n - list.data())];
    return song_.GetNoteLengthTicks(n);
}

std::vector<NoteTriple> TrackLayout::Triples() const {
    const auto& list = song_.simplifiedNoteEvents;
    const double duration = song_.durationMs();
    std::vector<NoteTriple> triples;
    for (size_t i = 0; i < list.size(); ++i) {
        const midi::NoteEvent& n = list[i];
        // In a song of 180000 ms only notes after 2000 and before 178000 count, so a song of 4 s
        // or less gives none. At either end of the list the note stands in for its missing
        // neighbour.
        if (!(n.RealTime > 2000.f && double(n.RealTime) < duration - 2000.0))
            continue;
        triples.push_back({i > 0 ? list[i - 1] : n, n, i + 1 < list.size() ? list[i + 1] : n});
    }
    return triples;
}

void TrackLayout::ComputePitchRanks() {
    const auto& list = song_.simplifiedNoteEvents;
    if (list.empty())
        return;
    int lo = 127, hi = 0;
    for (const midi::NoteEvent& n : list) {
        lo = std::min(lo, n.Value);
        hi = std::max(hi, n.Value);
    }
    // Every pitch between the extremes gets a rank, played or not: 60 to 72 become 0 to 12. A song
    // with one pitch gets a globalMax of 1, since PlaceNotes divides by it.
    for (int k = lo; k <= hi; ++k)
        song_.notePositionMap[k] = k - lo;
    song_.globalMax = hi == lo ? 1.f : float(hi - lo);
}

double TrackLayout::GapMs(double ticks) const {
    if (ticksToMs)
        return ticksToMs(ticks);
    // Without ticksToMs the initial tempo, in microseconds per quarter, is taken for the whole
    // song: 480 ticks at 500000 and 480 ticks per quarter are 500 ms.
    const midi::Song& s = song_.song();
    return ticks * double(s.initialTempo) / (double(s.ticksPerQuarter) * 1000.0);
}

// The pointers returned lead into the song's note list, so it must not grow or shrink before
// PlaceNotes has used them.
std::vector<std::vector<const midi::NoteEvent*>> TrackLayout::Phrases() const {
    constexpr size_t kMaxPhrase = 11;
    constexpr size_t kMaxAccumulated = 20;
    const auto& list = song_.simplifiedNoteEvents;
    std::vector<std::vector<const midi::NoteEvent*>> phrases(1);
    for (size_t i = 0; i < list.size(); ++i) {
        const midi::NoteEvent& n = list[i];
        const midi::NoteEvent& p = i > 0 ? list[i - 1] : n;
        const double gapTicks = double(song_.GetEvent(n).absoluteTime - (p.Tick + TileTicks(p)));
        const double gapMs = GapMs(gapTicks);
        if (gapMs / 1000.0 > double(tuning_.minJumpTime) || phrases.back().size() >= kMaxPhrase)
            phrases.emplace_back();
        phrases.back().push_back(&n);
    }

    // Runs of single-note phrases become one phrase, walking from the end so song order
    // holds; the kept phrases are collected back to front and turned round at the end.
    std::vector<std::vector<const midi::NoteEvent*>> kept;
    kept.reserve(phrases.size());
    std::vector<const midi::NoteEvent*> acc;
    for (size_t j = phrases.size(); j-- > 0;) {
        auto& ph = phrases[j];
        if (ph.empty())
            continue;
        // Phrase sizes 3, 1, 1, 1, 4 become 3, 3, 4: the last two singles wait in acc, and the
        // first one, whose predecessor is longer, takes them in. A full acc of 20 closes the run
        // at 21 notes.
        if (j > 0 && ph.size() == 1 && phrases[j - 1].size() == 1 && acc.size() < kMaxAccumulated) {
            acc.insert(acc.begin(), ph.front());
            continue;
        }
        if (j == 0 || ph.size() == 1) {
            ph.insert(ph.end(), acc.begin(), acc.end());
            acc.clear();
        }
        kept.push_back(std::move(ph));
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

void TrackLayout::PlaceNotes(const std::vector<std::vector<const midi::NoteEvent*>>& phrases) {
    const float W = tuning_.playableWidth;
    std::unordered_set<int32_t> options;
    for (const midi::NoteEvent& o : song_.optionNoteEvents)
        options.insert(o.Index);
    planes.clear();
    planes.reserve(song_.simplifiedNoteEvents.size());
    noteRegionMap.reserve(song_.simplifiedNoteEvents.size() + 1);
    int planeNumber = 0;
    const midi::NoteEvent* previous = nullptr;
    Vec3 previousPosition(0);
    std::vector<int> pitches;
    for (const auto& phrase : phrases) {
        pitches.clear();
        for (const midi::NoteEvent* n : phrase)
            pitches.push_back(n->Value);
        std::sort(pitches.begin(), pitches.end());
        pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
        const int j = int(pitches.size());
        for (const midi::NoteEvent* np : phrase) {
            const midi::NoteEvent& n = *np;
            float U, V;
            // A phrase spreads its distinct pitches over the whole width: 60, 64 and 67 on a width
            // of 6 lie at -3, 0 and 3. With a single pitch j - 1 would be a zero divisor, so the
            // song-wide rank is used.
            if (j < 2) {
                auto it = song_.notePositionMap.find(n.Value);
                U = it == song_.notePositionMap.end() ? 0.f : float(it->second);
                V = song_.globalMax;
            } else {
                U = float(std::lower_bound(pitches.begin(), pitches.end(), n.Value) -
                          pitches.begin());
                V = float(j - 1);
            }
            const float expectedX = U / V * W - W / 2;
            Vec3 position = notePositionGetter(n, previous ? *previous : n, previousPosition,
                                               expectedX, planeNumber);
            ++planeNumber;

            MidiEventData d;
            const bool option = options.count(n.Index) != 0;
            if (option) {
                d.type = MidiEventPlaneType::DoubleNote;
                position.x = 0;
            } else if (modes.pianoTiles) {
                d.type = MidiEventPlaneType::PianoTilesNote;
            } else if (modes.zigZag) {
                d.type = MidiEventPlaneType::ZigZag;
            }
            d.position = position;
            d.SetNote(n);
            d.star = starNotes.count(n.Index) != 0;
            d.numberOfDiamonds = diamondNotes.count(n.Index) ? 1 : 0;
            planes.push_back(d);

            NoteRegion region;
            region.startTicks = n.Tick;
            region.endTicks = region.startTicks + TileTicks(n);
            // A region learns its successor only when the next note arrives, so the last one keeps
            // the default next fields.
            if (previous) {
                NoteRegion& p = noteRegionMap.at(previous->Index);
                p.nextStartTicks = song_.GetEvent(n).absoluteTime;
                p.nextIndex = n.Index;
                p.index = previous->Index;
            }
            noteRegionMap[n.Index] = region;
            previous = &n;
            previousPosition = position;
        }
    }
}

void TrackLayout::CollectBackground() {
    // Every simplified note is of an active track, so "inactive track or not simplified" is
    // simply "not simplified".
    std::unordered_set<int32_t> simplified;
    // The set is built after Thin, so valid notes dropped there turn up as background.
    for (const midi::NoteEvent& n : song_.simplifiedNoteEvents)
        simplified.insert(n.Index);
    backgroundEvents.clear();
    for (const midi::NoteEvent& e : song_.listEvents())
        if (LevelSong::IsValidNoteOnEvent(e) && !simplified.count(e.Index))
            backgroundEvents.push_back(e);
}

void TrackLayout::LayOutFinish() {
    const auto& list = song_.simplifiedNoteEvents;
    FinishLayout f;
    if (list.empty())
        return;
    const float u = song_.effectiveUnitsPerTick();
    const NoteRegion last = noteRegionMap[list.back().Index];
    const float s = float(last.startTicks), e = float(last.endTicks);
    const float L = float(song_.song().TickLast);
    const float zOffset = float(tuning_.planeZOffset);
    if (modes.disableFinal) {
        f.finalStage = false;
        f.finishLineVisible = false;
        f.finishPlanePosition = Vec3(0, -0.05f, u * (e + zOffset));
        // With 0.01 units per tick, a last tile ending at 9000, a song of 10000 ticks and a gutter
        // of 1, g is 9.5, the plane 19 long and its offset 10. The lower limit leaves a plane 4
        // long when the song ends with its last tile.
        const float g = std::max(u * (L - e) - tuning_.gutterZ / 2, 2.f);
        f.finishPlaneLength = 2 * g;
        f.finishPlaneZOffset = g + tuning_.gutterZ / 2;
    } else {
        f.finalStage = true;
        f.finishLineVisible = true;
        f.finishLineZ = u * (s + e) / 2;
        f.finishStartPos = Vec3(0, -0.05f, tuning_.finishStartOffset + u * (e + zOffset));
        f.finishPlanePosition = Vec3(0, 0, u * e);
        f.finishPlaneLength = tuning_.finishStartOffset;
        f.finishPlaneZOffset = tuning_.finishStartOffset / 2 + tuning_.gutterZ / 2;
    }
    finish = f;
    hooks_->LayOutFinish(*this, f);
}

// Turns stretches where x hardly changes into a side-to-side sway. A run opens at plane r with x Q
// and goes on while planes stay within T of Q or of the plane before. A gate, the last plane or a
// larger step closes it and is swayed with it. The search reads x from original, so planes already
// rewritten don't affect it.
void TrackLayout::Weave() {
    const float W = tuning_.playableWidth;
    const float T = (W / 3) / (modes.difficulty + 1);
    const size_t n = planes.size();
    std::vector<float> original(n);
    for (size_t k = 0; k < n; ++k)
        original[k] = planes[k].position.x;
    auto seconds = [&](size_t a, size_t b) {  // from plane a to plane b
        return (double(planes[b].listEvent().RealTime) - double(planes[a].listEvent().RealTime)) /
               1000.0;
    };

    bool open = false;
    size_t r = 0;
    float Q = 0;
    float previousX = original[0];
    for (size_t k = 0; k < n; ++k) {
        const float x = original[k];
        const bool extends = planes[k].type != MidiEventPlaneType::DoubleNote &&
                             planes[k].listEvent().RealTime > 3000.f && k + 1 != n &&
                             ((open && std::fabs(Q - x) < T) || std::fabs(previousX - x) < T);
        if (extends) {
            if (!open) {
                open = true;
                r = k;
                Q = x;
            }
        } else if (open) {
            open = false;
            double theta = std::asin(std::clamp(double(2 * Q / W), -1.0, 1.0));
            // The wave starts at Q. Taking pi - theta keeps the sine but reverses its direction,
            // so a run right of the middle sets off towards it: with width 6 and Q 1.5, pi / 6
            // becomes 5 pi / 6.
            if (theta > 0)
                theta = std::numbers::pi - theta;
            if (seconds(r, k) > 1.0) {
                float lo = FLT_MAX, hi = -FLT_MAX;
                for (size_t i = r; i <= k; ++i) {
                    const double delta = i == r ? 0.0 : seconds(i - 1, i);
                    // The phase advances pi / 3 per second, a full swing in 6 s, but a gap counts
                    // for at most 0.3 s, so a long pause adds no more than pi / 10.
                    theta += std::min(delta, 0.3) * std::numbers::pi / 3;
                    float xi = (original[i] - Q) + (W / 2) * float(std::sin(theta));
                    const double t = seconds(i, k);
                    // Over the last second the sway blends into the closing plane's own x: 0.25 s
                    // before it, three quarters of the way.
                    if (t < 1)
                        xi += (original[k] - xi) * float(std::clamp(1.0 - t, 0.0, 1.0));
                    planes[i].position.x = xi;
                    lo = std::min(lo, xi);
                    hi = std::max(hi, xi);
                }
                // Taking mid away centres the run: values from -1 to 3 become -2 to 2.
                const float mid = (lo + hi) / 2;
                for (size_t i = r; i <= k; ++i)
                    planes[i].position.x -= mid;
            }
        }
        previousX = x;
    }
    // A run may end on a gate or swing past the band: gates stay in the middle, and every
    // plane stays where the runner can reach it.
    for (MidiEventData& p : planes)
        p.position.x = p.type == MidiEventPlaneType::DoubleNote
                           ? 0.f
                           : std::clamp(p.position.x, -W / 2, W / 2);
}

Vec3 TrackLayout::GetNotePositionFromPrevious(const midi::NoteEvent& note,
                                              const midi::NoteEvent& previous,
                                              const Vec3& previousPosition, float expectedX,
                                              int planeNumber) {
    const float x =
        GetNoteXFromPrevious(note, previous, previousPosition.x, expectedX, planeNumber);
    float z = song_.effectiveUnitsPerTick() *
              float(song_.GetEvent(note).absoluteTime + tuning_.planeZOffset);
    // A note on the same tick as the one before goes 0.01 further on; in a chord the shift doesn't
    // add up. PlaceNotes passes the first note as its own predecessor, so it is shifted too.
    if (note.Tick == previous.Tick)
        z += 0.01f;
    return Vec3(x, 0, z);
}

float TrackLayout::GetNoteXFromPrevious(const midi::NoteEvent& note,
                                        const midi::NoteEvent& previous, float previousX,
                                        float expectedX, int planeNumber) {
    const float d = modes.autoPlay ? 1000.f : 3000.f;
    const float W = tuning_.playableWidth;
    switch (modes.controlType) {
        case ControlType::ZigZag:
            return planeNumber % 2 != 0 ? W / 2 : -W / 2;
        case ControlType::BeatSwipe: {
            if (note.RealTime < d)
                return 0;
            const float target = previousX < 0 ? W / 2 : -W / 2;
            // At a width of 6 a note after x -3 heads for 3, but within 400 ms it takes only a
            // tenth of the way, to -2.4.
            if (note.RealTime - previous.RealTime < 400.f)
                return previousX + (target - previousX) * 0.1f;
            return target;
        }
        case ControlType::Tap: {
            const float width = tuning_.width;
            int h = int(std::nearbyint((W / 2 + expectedX) / (W / 3)));  // halves to even
            float x = width / 2 + width * float(h) - W / 2;
            if (Approximately(x, previousX)) {
                const int r = random_->Range(1, 3);
                // A shift of 1 or 2 lanes modulo 4 cannot end on the same lane: lane 3 moved by 2
                // becomes lane 1.
                h = ((h + r) % 4 + 4) % 4;
                x = width / 2 + width * float(h) - W / 2;
            }
            return x;
        }
        default:
            break;
    }
    double dt = (double(note.RealTime) - double(previous.RealTime)) / 1000.0;
    if (dt <= 0)
        dt = 0.001;
    double s;
    if (modes.userLevel)
        s = 10;
    else
        s = (modes.autoPlay ? 8.0 : double(modes.maxHorizontalSpeed)) * double(modes.difficulty);
    const double v = std::fabs(double(expectedX) - double(previousX)) / dt;
    // Limits the sideways speed. From -1 to 3 in 0.2 s is 20 units per second; with a limit of 8,
    // e is 0.4 and the note lands at 0.6.
    double e = v > s ? s / v : 1.0;
    const double duration = song_.durationMs();
    const double t = note.RealTime;
    if (t < d) {
        // In the first d ms the offset from the middle grows with the square of time, so halfway a
        // note gets at most a quarter of it; the branch below mirrors this at the end. Zeroing
        // previousX makes the blend start from the middle.
        e *= (t / d) * (t / d);
        previousX = 0;
    } else if (t > duration - d) {
        const double k = std::fabs(duration - t) / d;
        e *= k * k;
        previousX = 0;
    }
    return previousX + (expectedX - previousX) * float(std::clamp(e, 0.0, 1.0));
}

Color TrackLayout::GetNoteColor(const midi::NoteEvent& note, const Gradient& noteGradient) const {
    auto it = song_.notePositionMap.find(note.Value);
    if (it == song_.notePositionMap.end())
        return Color::White();
    // Rank 3 of 12 gives 0.25 on the gradient. ComputePitchRanks adds ranks without clearing old
    // ones, so the clamp holds a rank above globalMax at the gradient's end.
    const float t =
        song_.globalMax == 0 ? 0.f : std::clamp(float(it->second) / song_.globalMax, 0.f, 1.f);
    return noteGradient.Evaluate(t);
}

}  // namespace zv
