// Any bytes as a dead-pixel map, then applied to a frame of the map's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Quadrel/BlackRemover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBlackRemover remover;
  remover.LoadMapMemory(data, size);
  if (remover.m_nCount > 0 && static_cast<int64_t>(remover.m_nWidth) * remover.m_nHeight <= (1 << 16)) {
    std::vector<uint8_t> frame(static_cast<size_t>(remover.m_nWidth) * remover.m_nHeight * 4, 0);
    remover.Apply(frame.data(), remover.m_nWidth, remover.m_nHeight, remover.m_nWidth * 4);
  }
  return 0;
}
