#include "track/curve_keys.h"

#include <algorithm>
#include <cmath>

namespace zv {

int AddCurveKeys(AnimationCurve& curve, const std::vector<AnimationCurve::Key>& keys,
                 KeyTangents tangents) {
    struct Entry {
        AnimationCurve::Key key;
        bool added;
    };
    std::vector<Entry> all;
    all.reserve(curve.keys().size() + keys.size());
    for (const auto& k : curve.keys())
        all.push_back({k, false});
    for (const auto& k : keys)
        all.push_back({{k.time, k.value, 0, 0}, true});
    // Stable: of two keys at one time the one that was there first wins.
    std::stable_sort(all.begin(), all.end(),
                     [](const Entry& a, const Entry& b) { return a.key.time < b.key.time; });
    std::vector<Entry> kept;
    kept.reserve(all.size());
    for (const Entry& e : all)
        if (kept.empty() || kept.back().key.time != e.key.time)
            kept.push_back(e);

    int added = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i].added)
            continue;
        ++added;
        if (tangents != KeyTangents::Auto || i == 0 || i + 1 == kept.size())
            continue;  // flat, and flat at either end
        const auto& a = kept[i - 1].key;
        auto& k = kept[i].key;
        const auto& b = kept[i + 1].key;
        const float left = (k.value - a.value) / (k.time - a.time);
        const float right = (b.value - k.value) / (b.time - k.time);
        float slope = 0;
        // A peak or a valley stays flat; otherwise the chord slope, limited so that the
        // segments on either side stay monotone.
        if (left * right > 0) {
            slope = (b.value - a.value) / (b.time - a.time);
            const float limit = 3 * std::min(std::fabs(left), std::fabs(right));
            slope = std::clamp(slope, -limit, limit);
        }
        k.inTangent = k.outTangent = slope;
    }
    std::vector<AnimationCurve::Key> out;
    out.reserve(kept.size());
    for (const Entry& e : kept)
        out.push_back(e.key);
    curve = AnimationCurve(std::move(out));
    return added;
}

}  // namespace zv
