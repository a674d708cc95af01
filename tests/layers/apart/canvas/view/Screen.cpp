// Planted: the canvas reaching into the viewers, which sit above it in the
// order but are a screen kept apart from it.
#include "viewers/pdf/PDFView.h"
