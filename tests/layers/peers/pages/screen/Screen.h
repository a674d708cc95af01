#pragma once

#include "pages/editor/TextView.h"
