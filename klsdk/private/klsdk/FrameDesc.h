#pragma once

// Inside the library: the descriptor a frame's block carries in its extra
// area, with the transport buffer it holds until the last copy is gone.

#include "klsdk/Interface/Frame.h"

#include "GenTL/TLInterfaces.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

#include <map>

namespace Corvane {
namespace GenIVoz {

class CInternalCamera;

struct SFrameDesc {
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int imageSize = 0;
    EPixelType pixelFormat = pixelTypeUndefined;
    Memory::TWeakPtr<CInternalCamera> camera;
    Component::TComPtr<VQGenTL::ITLFrameBuffer> frameBuffer;
    std::map<unsigned int, Vedov::TVector<Vedov::CString>> chunkFeatures;

    // The block's extra-area deleter: ends the descriptor in place.
    static void destroy(unsigned char* extra);
};

}  // namespace GenIVoz
}  // namespace Corvane
