// The desktop services that need the window library: gamepad rumble and the window
// system's clipboard. Only the windowed game links these (src/app).
#pragma once
#include <memory>

#include "platform/os/haptics.h"
#include "platform/os/share.h"

namespace zv::os {

// The first gamepad found, opened on demand so a pad plugged in later is used too.
std::unique_ptr<RumbleDevice> MakeGamepadRumble();
// The window system's clipboard while SDL video runs; memory otherwise.
std::unique_ptr<Clipboard> MakeSdlClipboard();

}  // namespace zv::os
