#include "platform/physics/world.h"
