/*
 * Queues raw events as they arrive and turns the queue into the state that one frame reads. The
 * Inject calls only add to pending members; BeginFrame raises notices, retires ended touches,
 * clears last frame's key edges and then replays the queue in order. Touches, keys and pointer
 * moves share one queue so that their relative order is kept, while text and drops collect beside
 * it. A call to BeginFrame should open each frame, since the per-frame values stay until the next
 * one.
 */
#include "platform/engine/input.h"

#include <algorithm>

namespace zv {

void Input::InjectTouch(int fingerId, Vec2 position, TouchPhase phase) {
    pending_.push_back({Raw::Touch, fingerId, position, phase, Key::Count, false});
}

void Input::InjectKey(Key key, bool down) {
    pending_.push_back({Raw::Key, 0, {}, TouchPhase::Began, key, down});
}

void Input::InjectText(const std::string& utf8) {
    pendingText_ += utf8;
}

void Input::InjectPointer(Vec2 position) {
    pending_.push_back({Raw::Pointer, 0, position, TouchPhase::Began, Key::Count, false});
}

// Keys that were held are dropped without a key-up edge, and a release that arrives later reports
// none either. The pointer keeps its last position.
void Input::Clear() {
    pending_.clear();
    pendingNotices_.clear();
    pendingText_.clear();
    text_.clear();
    touches_.clear();
    held_.fill(false);
    down_.fill(false);
    up_.fill(false);
    drops_.clear();
    pendingDrops_.clear();
    pendingAxis_ = axis_ = 0;
    pendingScroll_ = scroll_ = Vec2(0);
}

// The result points into `touches_`, so it is good only until the next BeginFrame or Clear.
const Touch* Input::FindTouch(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId)
            return &t;
    return nullptr;
}

void Input::BeginFrame() {
    // Handlers may inject more; those wait for the next frame.
    std::vector<Notice> notices;
    notices.swap(pendingNotices_);
    for (const Notice& n : notices)
        (n.focus ? onApplicationFocus : onApplicationPause).Invoke(n.on);
    // Touches that ended last frame are gone; the others rest unless moved.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    // This must follow the erase above: resting an ended touch first would hide its phase, and it
    // would never be removed.
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vec2(0);
    }
    down_.fill(false);
    up_.fill(false);
    drops_ = std::move(pendingDrops_);
    pendingDrops_.clear();
    std::vector<Raw> later;
    for (const Raw& r : pending_) {
        switch (r.kind) {
            case Raw::Touch: {
                auto it = std::find_if(touches_.begin(), touches_.end(),
                                       [&](const Touch& t) { return t.fingerId == r.id; });
                bool ends = r.phase == TouchPhase::Ended || r.phase == TouchPhase::Canceled;
                // Any event for an unknown finger starts a touch, and a second press of a known
                // finger replaces the old one.
                if (it == touches_.end() || r.phase == TouchPhase::Began) {
                    if (it != touches_.end())
                        touches_.erase(it);
                    // A release with no press seen counts as a tap: it begins now, ends next frame.
                    touches_.push_back({r.id, r.pos, Vec2(0), TouchPhase::Began});
                    if (ends)
                        later.push_back(r);
                } else if (ends && it->phase == TouchPhase::Began) {
                    // Pressed and released within one frame: the press shows now, the release next.
                    it->deltaPosition += r.pos - it->position;
                    it->position = r.pos;
                    // A press at (10, 10) and a release at (14, 10) show now as Began with a delta
                    // of (4, 0), and next frame as Ended with a delta of (0, 0).
                    later.push_back(r);
                } else {
                    it->deltaPosition += r.pos - it->position;
                    it->position = r.pos;
                    // A touch that began this frame stays Began even if it also moved, so readers
                    // do not miss the press.
                    if (ends || it->phase != TouchPhase::Began)
                        it->phase = r.phase;
                }
                pointer_ = r.pos;
                break;
            }
            case Raw::Key: {
                size_t k = size_t(r.key);
                // Only a change of `held_` makes an edge, so repeated downs of a held key count
                // once. A press and release in one frame set both edges and leave the key not
                // held.
                if (r.down && !held_[k])
                    down_[k] = true;
                if (!r.down && held_[k])
                    up_[k] = true;
                held_[k] = r.down;
                break;
            }
            case Raw::Pointer:
                pointer_ = r.pos;
                break;
        }
    }
    // Held-over releases go to the front of the next queue, ahead of anything injected after this
    // call.
    pending_ = std::move(later);
    text_ = std::move(pendingText_);
    pendingText_.clear();
    // The axis is a level and keeps its value until the next injection; scrolling is an amount, so
    // it is used up here.
    axis_ = pendingAxis_;
    scroll_ = pendingScroll_;
    pendingScroll_ = Vec2(0);
}

}  // namespace zv
