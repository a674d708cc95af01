#pragma once

// Planted: the page model reaching up into the editor of the same room.
#include "pages/editor/TextView.h"
