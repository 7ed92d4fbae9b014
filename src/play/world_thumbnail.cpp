/*
 * Builds the picture from three stacked colour bands and three shrinking tiles, all placed by
 * anchors so they follow the size of the box.
 */
#include "play/world_thumbnail.h"

#include <string>

#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"
#include "track/world_attribute.h"

namespace zv {

void DrawWorldThumbnail(RectTransform& box, const WorldAttribute& w) {
    // Without a skybox the first background colour serves as both sky and horizon, and black
    // stands in when the list is empty.
    const SkyLook sky = w.skyboxMaterial.value_or(
        SkyLook{w.backgroundColors.empty() ? Color::Black() : w.backgroundColors[0],
                w.backgroundColors.empty() ? Color::Black() : w.backgroundColors[0]});
    RectTransform& top = CreateUiObject("Sky", &box);
    // Anchors are fractions of the box; with a zero sizeDelta the band spans exactly the area
    // between them.
    top.anchorMin = {0, 0.5f};
    top.anchorMax = {1, 1};
    top.sizeDelta = {0, 0};
    Fill(top, sky.top);
    RectTransform& low = CreateUiObject("Horizon", &box);
    low.anchorMin = {0, 0.25f};
    low.anchorMax = {1, 0.5f};
    low.sizeDelta = {0, 0};
    Fill(low, sky.horizon);
    RectTransform& ground = CreateUiObject("Ground", &box);
    ground.anchorMin = {0, 0};
    ground.anchorMax = {1, 0.25f};
    ground.sizeDelta = {0, 0};
    Fill(ground, w.backgroundColors.empty() ? sky.horizon : w.backgroundColors.back());
    // Three note tiles in the world's note colours, running into the distance.
    for (int i = 0; i < 3; ++i) {
        // For i = 1, t is 0.5 and the tile is 26 by 11, centred on (0.5, 0.34).
        const float t = float(i) / 2.f;
        RectTransform& tile = CreateUiObject("Tile " + std::to_string(i), &box);
        tile.anchorMin = tile.anchorMax = {0.25f + 0.25f * float(i), 0.22f + 0.12f * float(i)};
        tile.sizeDelta = {34 - 8 * float(i), 14 - 3 * float(i)};
        Fill(tile, w.noteGradient.Evaluate(t), 3);
    }
}

}  // namespace zv
