#pragma once

#include "pages/document/Model.h"
