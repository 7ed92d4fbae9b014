#include "play/music.h"

#include <vector>
