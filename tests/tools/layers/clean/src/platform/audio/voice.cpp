#include "platform/audio/fluid/fluid_voice.h"
