// Fixture: a platform interface with no backend type in it.
#pragma once
#include <string>
