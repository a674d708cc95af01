#pragma once

// The text view and the table grid it composes call each other, one layer.
#include "pages/tables/Grid.h"
