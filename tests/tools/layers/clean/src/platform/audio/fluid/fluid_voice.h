// Fixture: a backend header, kept in its subfolder.
#pragma once
#include <fluidsynth.h>

#include "platform/audio/voice.h"
