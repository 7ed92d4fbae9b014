/*
 * Places one flight in a level and animates the wings worn during it. ChooseMidAirSection picks
 * the two end notes, AddFlightKeys turns their ticks into height keys, and MidAirPass reads that
 * curve while it reworks the plane list and builds the floating planes. The curve therefore needs
 * its keys before MidAirPass evaluates it. WingController shares no state with these steps and
 * works from engine time.
 */
#include "track/mid_air.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "track/curve_keys.h"

namespace zv {

namespace {
constexpr float kFlightMs = 15000;
constexpr int64_t kRampTicks = 500;
}  // namespace

std::optional<MidAirSection> ChooseMidAirSection(const std::vector<NoteTriple>& triples,
                                                 const std::vector<midi::NoteEvent>& simplified,
                                                 const std::vector<midi::NoteEvent>& optionNotes) {
    const size_t n = simplified.size();
    if (n == 0)
        return std::nullopt;
    // With 31 notes these are the entries at 10 and 20; candidates must lie strictly between their
    // indices.
    const int32_t lo = simplified[size_t(float(n - 1) / 3.f)].Index;
    const int32_t hi = simplified[size_t(float((n - 1) * 2) / 3.f)].Index;
    std::unordered_set<int32_t> gates;
    for (const auto& g : optionNotes)
        gates.insert(g.Index);

    std::vector<const midi::NoteEvent*> a;
    for (const NoteTriple& t : triples)
        if (t.note.Index > lo && t.note.Index < hi && !gates.count(t.note.Index) &&
            t.next.RealTime - t.note.RealTime > 300.f &&
            t.note.RealTime - t.previous.RealTime > 200.f)
            a.push_back(&t.note);
    std::stable_sort(a.begin(), a.end(), [](auto* x, auto* y) { return x->Index < y->Index; });
    const int c = int(a.size());
    // The first window takes one candidate on either side of the middle, so three are the least
    // that fill it: s = 0, e = 2.
    if (c < 3)
        return std::nullopt;

    std::optional<MidAirSection> found;
    int s = c / 2 - 1, e = c / 2 + 1;
    // Starts above the limit, so a first window of 16000 ms stops the search with no result, while
    // spans of 9000, 12500 and 15400 ms select the third window.
    float previousSpan = 15100;
    for (int pass = 1; e < c; ++pass) {
        const float span = a[size_t(e)]->RealTime - a[size_t(s)]->RealTime;
        if (previousSpan > kFlightMs && span >= kFlightMs)
            break;
        if (previousSpan < kFlightMs && span >= kFlightMs) {
            MidAirSection m;
            m.start = *a[size_t(s)];
            m.end = *a[size_t(e)];
            m.startIndex = m.start.Index;
            m.endIndex = m.end.Index;
            m.windowStart = s;
            m.windowEnd = e;
            found = m;
            log::Info("HAS MIDAIR " + std::to_string(s) + " " + std::to_string(e));
        }
        // Ten candidates give the windows 4-6, 4-7, 3-7, 3-8 and so on.
        if (pass % 2 == 1)
            ++e;
        else
            --s;
        if (s < 0)
            break;
        previousSpan = span;
    }
    return found;
}

void AddFlightKeys(AnimationCurve& midAirCurve, const MidAirSection& section, float flyHeight) {
    // Ends at ticks 10000 and 18000 hold full height from 10500 to 17500. The keys stay in order
    // as long as the flight is longer than 1000 ticks.
    const float t0 = float(section.start.Tick), t1 = float(section.end.Tick);
    AddCurveKeys(midAirCurve,
                 {{t0, 0}, {t0 + kRampTicks, flyHeight}, {t1 - kRampTicks, flyHeight}, {t1, 0}},
                 KeyTangents::Flat);
}

std::vector<MidiEventData> MidAirPass(std::vector<MidiEventData>& planes, int32_t startIndex,
                                      int32_t endIndex, float startMs, float endMs,
                                      const AnimationCurve& midAirCurve, float playableWidth) {
    const float edge = playableWidth / 2;
    std::vector<MidiEventData> midAir;
    for (size_t k = 0; k < planes.size(); ++k) {
        MidiEventData& d = planes[k];
        const int32_t index = d.listEvent().Index;
        const float t = d.listEvent().RealTime;
        if (index == startIndex) {
            d.type = MidiEventPlaneType::JumpStart;
            // A plane at exactly x = 0 goes to the right edge.
            d.position.x = d.position.x >= 0 ? edge : -edge;
        } else if (index > startIndex && index < endIndex) {
            MidiEventData m;
            m.note = d.note;
            m.type = MidiEventPlaneType::MidAir;
            m.numberOfDiamonds = 1;
            m.star = false;
            m.position = Vec3(k % 2 == 1 ? edge : -edge,
                              midAirCurve.Evaluate(float(d.listEvent().Tick)), d.position.z);
            midAir.push_back(m);
        } else if (index == endIndex) {
            d.type = MidiEventPlaneType::JumpEnd;
            d.position.x = 0;
        } else if ((startMs - 1000 < t && t < startMs) || (endMs < t && t < endMs + 1000)) {
            d.position.x = 0;
        }
    }
    return midAir;
}

void WingController::Start() {
    // The rest angles are kept so that Update can set an absolute pose; adding to the current
    // angles would let the wings drift.
    if (wingLeft)
        leftStart_ = wingLeft->transform().localEulerAngles();
    if (wingRight)
        rightStart_ = wingRight->transform().localEulerAngles();
}

void WingController::Update() {
    const float b = rotationDiff * float(std::sin(engine().time().time * double(frequency)));
    auto set = [](GameObject* wing, Vec3 angles) {
        if (wing)
            wing->transform().SetLocalEulerAngles(angles);
    };
    set(wingLeft, leftStart_ + Vec3(0, b, 0));
    set(wingRight, rightStart_ - Vec3(0, b, 0));
}

}  // namespace zv
