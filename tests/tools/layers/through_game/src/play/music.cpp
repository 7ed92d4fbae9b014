#include "play/music.h"
