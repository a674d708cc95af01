// Every test above the platform layer gets the picture store's hooks into the
// library, as the application installs them at start-up, so that measuring,
// thumbnails and forgetting behave as they do in the application.

#include "media/ImageStore.h"

namespace {

const bool installed = [] {
    corbelia::ImageStore::registerServices();
    return true;
}();

} // namespace
