#pragma once

// The libheif functions HEIF pictures are read and written with, bound
// through the module that links libheif (libcorbelia_heif.so) the first time
// such a picture is met, so that starting the program loads neither libheif
// nor its codecs. Private to the pictures' target and its module.

#include <libheif/heif.h>

#define CORBELIA_HEIF_CALLS(X)                                                                                         \
    X(heif_check_filetype)                                                                                             \
    X(heif_context_add_exif_metadata)                                                                                  \
    X(heif_context_alloc)                                                                                              \
    X(heif_context_encode_image)                                                                                       \
    X(heif_context_free)                                                                                               \
    X(heif_context_get_encoder_for_format)                                                                             \
    X(heif_context_get_primary_image_handle)                                                                           \
    X(heif_context_read_from_memory_without_copy)                                                                      \
    X(heif_context_write)                                                                                              \
    X(heif_decode_image)                                                                                               \
    X(heif_encoder_release)                                                                                            \
    X(heif_encoder_set_lossy_quality)                                                                                  \
    X(heif_have_encoder_for_format)                                                                                    \
    X(heif_image_add_plane)                                                                                            \
    X(heif_image_create)                                                                                               \
    X(heif_image_get_bits_per_pixel_range)                                                                             \
    X(heif_image_get_height)                                                                                           \
    X(heif_image_get_plane)                                                                                            \
    X(heif_image_get_plane_readonly)                                                                                   \
    X(heif_image_get_width)                                                                                            \
    X(heif_image_handle_get_height)                                                                                    \
    X(heif_image_handle_get_list_of_metadata_block_IDs)                                                                \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                                       \
    X(heif_image_handle_get_metadata)                                                                                  \
    X(heif_image_handle_get_metadata_size)                                                                             \
    X(heif_image_handle_get_width)                                                                                     \
    X(heif_image_handle_has_alpha_channel)                                                                             \
    X(heif_image_handle_release)                                                                                       \
    X(heif_image_release)

namespace corbelia {

struct HeifCalls {
#define CORBELIA_HEIF_FIELD(name) decltype(&::name) name;
    CORBELIA_HEIF_CALLS(CORBELIA_HEIF_FIELD)
#undef CORBELIA_HEIF_FIELD
};

// The module's one entry point: its table of the calls above.
#define CORBELIA_HEIF_ENTRY "corbelia_heif_calls"

// The calls, loaded the first time asked; null when the module cannot be
// loaded (then no HEIF picture can be read or written). Any thread.
const HeifCalls* libheif();

} // namespace corbelia
