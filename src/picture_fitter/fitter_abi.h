#pragma once

// The plain-C boundary of the picture fitter. The application never calls it itself: the picture
// helper process does (src/picture_helper/), so that the image libraries and whatever a hostile
// file does to them stay out of the application's process. The fuzz target calls it directly.
#include <stddef.h>
#include <stdint.h>

extern "C" {

enum KobaroFitStatus {
  KOBARO_FIT_OK = 0,
  KOBARO_FIT_UNREADABLE = 1,       // no loader takes the bytes
  KOBARO_FIT_BROKEN = 2,           // a loader takes them, but the file is damaged or cut short
  KOBARO_FIT_TOO_MANY_PIXELS = 3,  // the header announces more than the pixel limit
  KOBARO_FIT_CANNOT_FIT = 4,       // even the lowest allowed quality is over the byte limit
  KOBARO_FIT_OUT_OF_MEMORY = 5,    // an allocation failed: the process's memory limit was reached
};

enum KobaroFitMode {
  KOBARO_FIT_COVER = 0,    // fill the size exactly and crop the centre
  KOBARO_FIT_CONTAIN = 1,  // fit inside the size and pad it with the background
  KOBARO_FIT_INSIDE = 2,   // shrink to fit inside the size, keeping the shape: no padding, never enlarged
};

enum KobaroFitEncoding {
  KOBARO_FIT_PNG = 0,
  KOBARO_FIT_PNG_PALETTE = 1,
  KOBARO_FIT_JPEG = 2,
};

struct KobaroFitRequest {
  const uint8_t* bytes;
  size_t length;
  int width;   // the size of the result (for KOBARO_FIT_INSIDE, the largest)
  int height;
  int mode;     // a KobaroFitMode
  uint8_t background[3];
  size_t byte_limit;          // the result's largest allowed encoded size
  uint64_t pixel_limit;       // the largest decoded width * height accepted
};

struct KobaroFitResult {
  int status;
  int width;  // of the result
  int height;
  uint8_t* bytes;  // owned by the module: hand back through the release function
  size_t length;
  int encoding;
  int quality;   // JPEG quality, 0 for PNG
  int upscaled;  // some side of the picture was enlarged
  int source_width;  // as announced by the header, before turning upright
  int source_height;
  size_t smallest_length;  // for KOBARO_FIT_CANNOT_FIT: the size at the lowest quality
};

// Fits one picture; the result's bytes stay the fitter's until handed back to kobaro_fit_release.
void kobaro_fit_picture(const KobaroFitRequest* request, KobaroFitResult* result);
void kobaro_fit_release(KobaroFitResult* result);

}  // extern "C"
