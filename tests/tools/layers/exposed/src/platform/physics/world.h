#pragma once
#include "bullet/bullet_world.h"
