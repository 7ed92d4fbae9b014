// Fixture: game code on the platform interface.
#pragma once
#include "platform/audio/voice.h"
