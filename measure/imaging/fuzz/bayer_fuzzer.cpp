// Raw Bayer decoding: the first bytes choose the settings, the rest is the raw file.
#include <cstddef>
#include <cstdint>

#include "Quadrel/DecodeBayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Quadrel::CDecodeBayer decoder;
  const int width = 1 + data[0] % 64;
  const int height = 1 + data[1] % 64;
  decoder.m_nLineBytes = width + data[2] % 8 - 2;
  decoder.m_nDataOffset = data[3] % 16 - 1;
  decoder.m_nBayerType = static_cast<int8_t>(data[4]) % 6;
  decoder.m_bAutoWhiteBalance = data[5] & 1;
  decoder.Decode(data + 8, width, height, static_cast<int64_t>(size - 8));
  return 0;
}
