#pragma once

#include "pages/editor/TextView.h"
// Planted: a table of the editor's layer reaching up into the page screen.
#include "pages/screen/Screen.h"
