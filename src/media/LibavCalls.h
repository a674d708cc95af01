/*
 * Holds one list of libav function names that is expanded twice: here into a struct with a
 * function pointer per name, and in LibavModule.cpp into the addresses that fill it. Code
 * including this header takes types and constants from libav's own headers but makes its calls
 * through the table libav() returns, so it needs no link-time reference to the functions.
 * MediaDecoding::Input::open tests that pointer for null before the other helpers dereference it.
 */
#pragma once

// The libav functions the media readers call, bound through the module that
// links libav (libcorbelia_libav.so) the first time a video or a sound is
// read, so that starting the program loads none of libav's many libraries.
// Private to the picture store's target and its module.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The struct's fields and their initialisers both follow the order of this list, so a field can't
// end up with another function's address. A further libav function needs one more X line, and the
// header declaring it must be included above, because the field's type is taken from that
// declaration. The program and the module must be built from the same list: the table passes
// between them as plain memory, and a name inserted on one side alone would shift each later
// pointer.
#define CORBELIA_LIBAV_CALLS(X)                                                                                        \
    X(av_display_rotation_get)                                                                                         \
    X(av_find_best_stream)                                                                                             \
    X(av_find_input_format)                                                                                            \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_unref)                                                                                                  \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)                                                                                                 \
    X(av_read_frame)                                                                                                   \
    X(av_seek_frame)                                                                                                   \
    X(av_stream_get_side_data)                                                                                         \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_decoder)                                                                                            \
    X(avcodec_flush_buffers)                                                                                           \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_open_input)                                                                                             \
    X(swr_alloc_set_opts2)                                                                                             \
    X(swr_convert)                                                                                                     \
    X(swr_free)                                                                                                        \
    X(swr_get_out_samples)                                                                                             \
    X(swr_init)                                                                                                        \
    X(sws_freeContext)                                                                                                 \
    X(sws_getContext)                                                                                                  \
    X(sws_scale)

namespace corbelia {

// Stays an aggregate, with no constructor or private member, because LibavModule.cpp fills it from
// a single braced list of addresses.
struct LibavCalls {
// The type is copied from libav's declaration, so a call through the field is checked like a
// direct call. The leading :: matters because the field has the same name as the function: it
// makes the lookup begin at global scope. X(swr_init), for example, becomes decltype(&::swr_init)
// swr_init.
#define CORBELIA_LIBAV_FIELD(name) decltype(&::name) name;
    CORBELIA_LIBAV_CALLS(CORBELIA_LIBAV_FIELD)
#undef CORBELIA_LIBAV_FIELD
};

// The module's one entry point: its table of the calls above.
#define CORBELIA_LIBAV_ENTRY "corbelia_libav_calls"

// The calls, loaded the first time asked; null when the module cannot be
// loaded (then no media can be read). Any thread.
const LibavCalls* libav();

} // namespace corbelia
