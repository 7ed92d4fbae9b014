// The plane streamers: every frame they keep exactly the planes whose start lies in a window
// around the character (from `exitDistance` behind to `enterDistance` ahead), taking planes
// from the object pool as they enter and returning them as they leave. The main and flight
// streamers show the layout's plane descriptions; the background streamer shows the song's
// other notes as dim tiles below and beside the track.
#pragma once
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "track/note_plane.h"
#include "track/plane_context.h"
#include "track/track_layout.h"

namespace zv {

// The planes now shown, by note Index: a sorted flat map, so that following the character
// allocates nothing once it has grown to the window's size.
class NotePlaneMap {
  public:
    using Entry = std::pair<int32_t, NotePlane*>;
    NotePlane* Find(int32_t index) const;
    bool Contains(int32_t index) const { return Find(index) != nullptr; }
    size_t count(int32_t index) const { return Contains(index) ? 1 : 0; }
    NotePlane* at(int32_t index) const;
    void Insert(int32_t index, NotePlane* plane);
    // The plane that was stored, or null.
    NotePlane* Erase(int32_t index);
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(size_t n) { entries_.reserve(n); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  private:
    std::vector<Entry> entries_;
};

// The window logic shared by the streamers over a list sorted by z.
class PlaneStreamer : public Component {
  public:
    static constexpr float kNoPosition = -std::numeric_limits<float>::infinity();

    int64_t enterDistance = 60;
    int64_t exitDistance = -10;
    int32_t A = -1, B = -1;  // shown: [A, B)
    NotePlaneMap eventCubeMap;
    Vec3 lastPosition{kNoPosition};
    PlaneContext* context = nullptr;

    // One window update for the character at `position`; the frame's Update calls it with
    // the character's position while the game runs.
    void Follow(const Vec3& position);
    // The character went back (a revive): the next update starts afresh from the marker.
    void ForgetPosition() { lastPosition = Vec3(kNoPosition); }

    // One entry entering or leaving the window.
    virtual void OnEnter(int32_t index) = 0;
    virtual void OnExit(int32_t index) = 0;

    virtual size_t count() const = 0;
    virtual float ZAt(size_t index) const = 0;

  protected:
    void Update() override;
    virtual void BeforeWindow() {}
};

class TileGenerator : public PlaneStreamer {
  public:
    // Set once by the layout; sorted by z.
    std::vector<MidiEventData> midiEventsData;

    void OnEnter(int32_t index) override;
    void OnExit(int32_t index) override;
    size_t count() const override { return midiEventsData.size(); }
    float ZAt(size_t index) const override { return midiEventsData[index].position.z; }
};

class BackgroundTileGenerator : public PlaneStreamer {
  public:
    // The song's other notes, in song order.
    std::vector<midi::NoteEvent> midiEventsData;
    int32_t maxItems = 1000;  // kept for the scene data; limits nothing
    float increment = 1.5f;   // the drop from one track to the next

    void OnEnter(int32_t index) override;
    void OnExit(int32_t index) override;
    size_t count() const override { return midiEventsData.size(); }
    // Units per tick × tick: no tick offset.
    float ZAt(size_t index) const override {
        return unitsPerTick_ * float(midiEventsData[index].Tick);
    }

  protected:
    void BeforeWindow() override;

  private:
    float unitsPerTick_ = 0;
};

}  // namespace zv
