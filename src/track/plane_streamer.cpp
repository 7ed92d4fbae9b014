/*
 * Turns the character's z into a half-open index range over a z-sorted list and calls OnExit and
 * OnEnter for the entries that changed sides since the last call. A, B and lastPosition carry the
 * range between calls, so each end steps on from where it stood instead of searching the list. The
 * concrete streamers answer OnEnter by spawning a plane from a pool, filling in its note and
 * storing it in eventCubeMap under the note's Index; OnExit takes it out by the same Index and
 * returns it to its pool.
 */
#include "track/plane_streamer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/pool.h"

namespace zv {

// ---------------------------------------------------------------- the map

NotePlane* NotePlaneMap::Find(int32_t index) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), index,
                               [](const Entry& e, int32_t i) { return e.first < i; });
    return it != entries_.end() && it->first == index ? it->second : nullptr;
}

// For callers that know the plane is shown: an absent index throws, where Find gives null.
NotePlane* NotePlaneMap::at(int32_t index) const {
    NotePlane* p = Find(index);
    if (!p)
        throw std::out_of_range("no plane for note " + std::to_string(index));
    return p;
}

// Keeps the entries sorted, which the binary searches rely on. A repeated index overwrites the
// stored pointer, so there is one entry per note.
void NotePlaneMap::Insert(int32_t index, NotePlane* plane) {
    // Planes enter mostly in index order: the end is the usual place.
    if (entries_.empty() || entries_.back().first < index) {
        entries_.emplace_back(index, plane);
        return;
    }
    auto it = std::lower_bound(entries_.begin(), entries_.end(), index,
                               [](const Entry& e, int32_t i) { return e.first < i; });
    if (it != entries_.end() && it->first == index)
        it->second = plane;
    else
        entries_.insert(it, {index, plane});
}

NotePlane* NotePlaneMap::Erase(int32_t index) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), index,
                               [](const Entry& e, int32_t i) { return e.first < i; });
    if (it == entries_.end() || it->first != index)
        return nullptr;
    NotePlane* p = it->second;
    entries_.erase(it);
    return p;
}

// ---------------------------------------------------------------- the window

void PlaneStreamer::Update() {
    if (!context || count() == 0 || !context->GameStarted())
        return;
    Follow(context->CharacterPosition());
}

void PlaneStreamer::Follow(const Vec3& position) {
    const int32_t n = int32_t(count());
    if (n == 0)
        return;
    // Must precede any ZAt call, because the background streamer computes z from a factor
    // refreshed here.
    BeforeWindow();
    // With no earlier position the move counts as forward, so both ends advance from their present
    // places.
    if (lastPosition.z == kNoPosition)
        lastPosition = position;
    const float z = position.z;
    const float enter = z + float(enterDistance);
    const float exit = z + float(exitDistance);
    // A and B start at -1, which stands for an empty range at 0.
    const int32_t oldA = std::max(A, 0), oldB = std::max(B, 0);
    int32_t a = oldA, b = oldB;
    // With planes at z 0, 10, 20 and so on, and the default distances, z 0 gives [0, 6). Moving to
    // z 25 gives [2, 9): 0 and 1 leave, 6 to 8 enter.
    if (z >= lastPosition.z) {
        while (b < n && ZAt(size_t(b)) < enter)
            ++b;
        while (a < n && ZAt(size_t(a)) < exit)
            ++a;
    } else {
        // The list may be shorter than at the last call; without the clamp, ZAt(b - 1) could read
        // past its end.
        b = std::min(b, n);
        a = std::min(a, n);
        while (b > 0 && ZAt(size_t(b - 1)) >= enter)
            --b;
        while (a > 0 && ZAt(size_t(a - 1)) >= exit)
            --a;
    }
    // Leaving first, so that the pool can hand a plane that left straight to one that enters.
    auto exitRange = [&](int32_t from, int32_t to) {
        for (int32_t i = std::max(from, 0); i < std::min(to, n); ++i)
            OnExit(i);
    };
    auto enterRange = [&](int32_t from, int32_t to) {
        for (int32_t i = std::max(from, 0); i < std::min(to, n); ++i)
            OnEnter(i);
    };
    // Entries leave from the low end, the high end, or both after a jump. Going back from [2, 9)
    // to [0, 6), the first range is empty and the second drops 6 to 8.
    if (oldA < oldB) {
        exitRange(oldA, std::min(oldB, a));
        exitRange(std::max(oldA, b), oldB);
    }
    if (a < b) {
        // Indices in both the old and new ranges are skipped, so a plane still shown is not
        // spawned twice.
        if (oldA < oldB) {
            enterRange(a, std::min(b, oldA));
            enterRange(std::max(a, oldB), b);
        } else {
            enterRange(a, b);
        }
    }
    A = a;
    B = b;
    lastPosition = position;
}

// ---------------------------------------------------------------- main and flight

void TileGenerator::OnEnter(int32_t index) {
    const MidiEventData& d = midiEventsData[size_t(index)];
    ObjectPool* pool = context->assets.planePools[size_t(d.type)];
    if (!pool)
        return;
    float length = context->GetNoteLength(d.listEvent());
    GameObject& o = pool->Spawn(d.position, &transform());
    o.transform().localRotation = IdentityQuat();
    auto* plane = o.GetComponent<NotePlane>();
    // An object without a NotePlane goes straight back, and the map gets no entry for it.
    if (!plane) {
        pool->Return(o);
        return;
    }
    // Half a gutter is taken off the tile but not off its offset: length 4 with gutterZ 1 gives
    // 3.5 and an offset of 2. The floor keeps very short notes from reaching zero or negative
    // length.
    plane->length = std::max(length - context->tuning().gutterZ / 2, 0.01f);
    plane->zOffset = length / 2;
    plane->noteEvent = d.listEvent();
    plane->star = d.star;
    plane->numberOfDiamonds = d.numberOfDiamonds;
    plane->origin = pool;
    plane->context = context;
    eventCubeMap.Insert(d.listEvent().Index, plane);
}

void TileGenerator::OnExit(int32_t index) {
    const MidiEventData& d = midiEventsData[size_t(index)];
    // Null when the entry never got a plane, for example because its type has no pool.
    NotePlane* plane = eventCubeMap.Erase(d.listEvent().Index);
    if (plane && plane->origin && !plane->gameObject().destroyed())
        plane->origin->Return(plane->gameObject());
}

// ---------------------------------------------------------------- background

void BackgroundTileGenerator::BeforeWindow() {
    // Read once per update, so every ZAt call in one pass uses the same scale.
    unitsPerTick_ = context ? context->effectiveUnitsPerTick() : 0;
}

void BackgroundTileGenerator::OnEnter(int32_t index) {
    const midi::NoteEvent& n = midiEventsData[size_t(index)];
    ObjectPool* pool = context->assets.backgroundPlane;
    if (!pool)
        return;
    const LevelTuning& tu = context->tuning();
    float b = context->GetNoteLength(n);
    float lo = 0, hi = 1;
    if (LevelSong* song = context->song())
        if (n.Track >= 0 && size_t(n.Track) < song->trackMinMax.size())
            std::tie(lo, hi) = song->trackMinMax[size_t(n.Track)];
    float W = tu.playableWidth;
    float span = hi - lo;
    // Spreads the track's pitch range over three playable widths, centred on 0. With W 6 and a
    // range of 40 to 80, pitch 40 lands at -9, 60 at 0 and 80 at 9. A track with a single pitch
    // sits at the left edge.
    float x = 3 * (W * (span != 0 ? (float(n.Value) - lo) / span : 0.f) - W / 2);
    // Track 0 lies one increment below the main track, so no background tile shares its height.
    float y = -(increment * float(n.Track + 1));
    float z = b / 2 +
              context->effectiveUnitsPerTick() * float(tu.planeZOffset + context->AbsoluteTick(n));
    GameObject& o = pool->Spawn(Vec3(x, y, z), &transform());
    o.transform().localRotation = IdentityQuat();
    auto* plane = o.GetComponent<NotePlane>();
    if (!plane) {
        pool->Return(o);
        return;
    }
    plane->length = std::max(b - tu.gutterZ / 2, 0.01f);
    plane->zOffset = b / 2;
    plane->noteEvent = n;
    plane->origin = pool;
    plane->context = context;
    eventCubeMap.Insert(n.Index, plane);
}

void BackgroundTileGenerator::OnExit(int32_t index) {
    NotePlane* plane = eventCubeMap.Erase(midiEventsData[size_t(index)].Index);
    if (plane && plane->origin && !plane->gameObject().destroyed())
        plane->origin->Return(plane->gameObject());
}

}  // namespace zv
