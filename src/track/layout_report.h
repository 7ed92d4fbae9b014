// The rewards and the flight of a laid-out level as plain records, for `zorvane layout` and
// the scenario tests: the gate notes with what each half offers, the star and diamond notes,
// the flight's ends and curve keys, and the mid-air planes. Encode with platform/net's
// json_record (in a .cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "track/layout_steps.h"
#include "track/track_layout.h"

namespace zv {

struct OperationRecord {
    int type = 0;  // OperationType
    float amount = 0;
    template <class V>
    void Fields(V& v) {
        v("type", type);
        v("amount", amount);
    }
};

struct GateRecord {
    int32_t index = 0;
    int option = 0;  // OptionType
    OperationRecord left, right;
    template <class V>
    void Fields(V& v) {
        v("index", index);
        v("option", option);
        v("left", left);
        v("right", right);
    }
};

struct CurveKeyRecord {
    float time = 0, value = 0;
    template <class V>
    void Fields(V& v) {
        v("time", time);
        v("value", value);
    }
};

struct PlaneRecord {
    int32_t index = 0;
    float x = 0, y = 0, z = 0;
    std::string type;
    bool star = false;
    int32_t diamonds = 0;
    template <class V>
    void Fields(V& v) {
        v("index", index);
        v("x", x);
        v("y", y);
        v("z", z);
        v("type", type);
        v("star", star);
        v("diamonds", diamonds);
    }
};

struct RewardsRecord {
    std::vector<GateRecord> gates;
    std::vector<int32_t> stars;
    std::vector<int32_t> diamonds;
    int32_t midAirStartIndex = -1, midAirEndIndex = -1;
    std::vector<CurveKeyRecord> midAirCurve;
    std::vector<PlaneRecord> midAirPlanes;
    template <class V>
    void Fields(V& v) {
        v("gates", gates);
        v("stars", stars);
        v("diamonds", diamonds);
        v("midAirStartIndex", midAirStartIndex);
        v("midAirEndIndex", midAirEndIndex);
        v("midAirCurve", midAirCurve);
        v("midAirPlanes", midAirPlanes);
    }
};

PlaneRecord DescribePlane(const MidiEventData& plane);
RewardsRecord DescribeRewards(const TrackLayout& layout, const LevelSong& song,
                              const LayoutSteps& steps);

}  // namespace zv
