#pragma once

// The entry point of the module that links Tesseract
// (libcorbelia_recognition.so), loaded the first time a picture's text is
// read, so that starting the program loads neither Tesseract nor its
// OpenMP runtime. Private to the search target and its module.

namespace corbelia {

// Takes the recognised text (UTF-8, lines ended by line feeds) while the
// engine still holds it.
using RecognizedTextSink = void (*)(const char* text, void* sink);

// Recognises the text of a picture of `width` by `height` grey bytes, each row
// `bytesPerLine` long, within `deadlineMs`, on the calling thread's engine,
// and hands it to `take`; 0 when it was read, -1 when the engine could not be
// made or the recognition failed.
#define CORBELIA_RECOGNITION_ENTRY "corbelia_recognize_text"
using RecognizeText = int (*)(const unsigned char* grey, int width, int height, int bytesPerLine, int deadlineMs,
                              RecognizedTextSink take, void* sink);

} // namespace corbelia
