#pragma once

// One grabbed frame: the image bytes stay in the transport layer's frame
// buffer, and copies share one block whose last holder hands the buffer
// back to its stream. The block's extra area holds the frame's descriptor
// (FrameDesc.h, inside the library).

#include "klsdk/KLSDKConfig.h"

#include "Memory/Block.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

namespace Corvane {
namespace GenIVoz {

// The pixel-format code of the camera's "PixelFormat" feature.
enum EPixelType : unsigned int {
    pixelTypeUndefined = 0xFFFFFFFFu,
    pixelTypeMono8 = 0x01080001u,
    pixelTypeBayerRG8 = 0x01080009u,
    pixelTypeYUV422_8_UYVY = 0x0210001Fu
};

struct SFrameDesc;

class KLSDK_API CFrame : public Memory::CBlock {
public:
    enum EPayloadType : unsigned int { payloadImage = 1, payloadChunk = 4, payloadUnknown = 0x8001 };

    CFrame();
    explicit CFrame(Memory::CBlock const& block);
    CFrame(CFrame const& other);
    CFrame& operator=(CFrame const& other);
    ~CFrame() override;

    // A frame with its own copy of the image and of what the transport
    // reported for it; it holds no transport buffer of the stream.
    CFrame clone() const;
    void reset();
    bool valid() const;
    unsigned char const* getImage() const;
    unsigned int getFrameStatus() const;
    unsigned int getImageWidth() const;
    unsigned int getImageHeight() const;
    unsigned int getImageSize() const;
    EPixelType getImagePixelFormat() const;
    Vedov::UInt64 getImageTimeStamp() const;
    Vedov::UInt64 getBlockId() const;
    bool getPayLoadTypes(Vedov::TVector<EPayloadType>& types) const;
    unsigned int getChunkCount() const;
    bool getChunkDataByIndex(unsigned int index, unsigned int& chunkId, Vedov::TVector<Vedov::CString>& values) const;

private:
    SFrameDesc* desc() const;
};

}  // namespace GenIVoz
}  // namespace Corvane
