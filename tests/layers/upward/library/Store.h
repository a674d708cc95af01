#pragma once

// Planted: the library reaching up into the interface.
#include "interface/Theme.h"
