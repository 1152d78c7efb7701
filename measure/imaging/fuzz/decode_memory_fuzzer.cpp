// Any bytes through DecodeImageMemory: BMP, JPEG and PNG by their signatures.
#include <cstddef>
#include <cstdint>

#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"

// Reading the output makes ASan check its whole size.
static volatile uint8_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Quadrel::CImage image;
  Quadrel::DecodeImageMemory(&image, data, static_cast<int64_t>(size));
  if (image.IsValid()) {
    // Touch the whole picture so that a wrong size shows up.
    const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 4;
    for (size_t i = 0; i < bytes; i += 61) g_sink ^= image.GetBits()[i];
    g_sink ^= image.GetBits()[bytes - 1];
  }
  return 0;
}
