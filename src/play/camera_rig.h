// The play scene's camera rig as scene data: the main camera with its brain and the ten
// virtual cameras of the play views, framed for a runner on a track of tiles that runs
// along +z. The game only switches priorities; everything here is looks.
#pragma once

namespace zv {

class Camera;
class CameraBrain;
class Engine;
class PlayCameras;
class Transform;

struct CameraRig {
    Camera* camera = nullptr;
    CameraBrain* brain = nullptr;
};

// Creates the cameras under `parent` and fills `cameras`' pointers. The start camera is live
// until Play; the top-down camera is orthographic.
CameraRig BuildCameraRig(Engine& engine, PlayCameras& cameras, Transform* parent);

// The top-down view's marks under `cameras.projection`, which travels with the runner: the
// piano line across the track where the tiles are caught (hidden until that view) and the
// template of the guides between the piano lanes.
void BuildPianoGuides(Engine& engine, PlayCameras& cameras);

}  // namespace zv
