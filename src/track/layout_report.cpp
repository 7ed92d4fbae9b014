/*
 * Copies a finished layout into plain records without changing it. DescribeRewards gathers the
 * gates, notes and flight, and uses DescribePlane for each mid-air plane.
 */
#include "track/layout_report.h"

#include "track/option_gates.h"

namespace zv {

PlaneRecord DescribePlane(const MidiEventData& plane) {
    PlaneRecord r;
    r.index = plane.listEvent().Index;
    r.x = plane.position.x;
    r.y = plane.position.y;
    r.z = plane.position.z;
    r.type = PlaneTypeName(plane.type);
    r.star = plane.star;
    r.diamonds = plane.numberOfDiamonds;
    return r;
}

RewardsRecord DescribeRewards(const TrackLayout& layout, const LevelSong& song,
                              const LayoutSteps& steps) {
    RewardsRecord r;
    const auto& gates = song.optionNoteEvents;
    // Gates, options and operations are matched by position: the third gate note takes the third
    // option and the third pair. Where either list is shorter, the record keeps its defaults,
    // option 0 and two additions of 0.
    for (size_t k = 0; k < gates.size(); ++k) {
        GateRecord g;
        g.index = gates[k].Index;
        if (k < MathOperation::options.size())
            g.option = int(MathOperation::options[k]);
        if (k < MathOperation::operations.size()) {
            const OperationPair& p = MathOperation::operations[k];
            g.left = {int(p.first.type), p.first.amount};
            g.right = {int(p.second.type), p.second.amount};
        }
        r.gates.push_back(g);
    }
    r.stars.assign(layout.starNotes.begin(), layout.starNotes.end());
    r.diamonds.assign(layout.diamondNotes.begin(), layout.diamondNotes.end());
    r.midAirStartIndex = layout.midAirStartIndex;
    r.midAirEndIndex = layout.midAirEndIndex;
    // Only time and value are reported; the tangents are left out.
    for (const auto& k : steps.midAirCurve.keys())
        r.midAirCurve.push_back({k.time, k.value});
    for (const MidiEventData& d : layout.midAirPlanes)
        r.midAirPlanes.push_back(DescribePlane(d));
    return r;
}

}  // namespace zv
