// A world's picture for the lists that offer a look: its sky, horizon and ground in the
// world's colours with three note tiles running into the distance, drawn into a UI box.
#pragma once

namespace zv {

class RectTransform;
struct WorldAttribute;

// Adds the picture's pieces as children of `box`, filling it.
void DrawWorldThumbnail(RectTransform& box, const WorldAttribute& world);

}  // namespace zv
