#pragma once

/// @file
/// One grabbed frame and the pixel formats.

#include "klsdk/KLSDKConfig.h"

#include "Memory/Block.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

namespace Corvane {
namespace GenIVoz {

/// The pixel-format code of the camera's "PixelFormat" feature; a frame
/// may carry any other code of the standard's table too.
enum EPixelType : unsigned int {
    pixelTypeUndefined = 0xFFFFFFFFu,     ///< no format (an empty frame)
    pixelTypeMono8 = 0x01080001u,         ///< 8-bit grey
    pixelTypeBayerRG8 = 0x01080009u,      ///< 8-bit Bayer mosaic, red first
    pixelTypeYUV422_8_UYVY = 0x0210001Fu  ///< YUV 4:2:2, U Y V Y
};

/// The frame's descriptor, inside the library.
struct SFrameDesc;

/// One grabbed frame (IStreamSource::getFrame or a frame callback). The
/// image bytes stay in the transport's frame buffer, and copies share one
/// block whose last holder hands the buffer back to its stream: hold few
/// frames, or clone() them. The getters answer 0, null or false for an
/// empty frame.
class KLSDK_API CFrame : public Memory::CBlock {
public:
    /// The kinds of data a frame carries.
    enum EPayloadType : unsigned int {
        payloadImage = 1,        ///< an image
        payloadChunk = 4,        ///< chunk data beside the image
        payloadUnknown = 0x8001  ///< a kind the SDK does not know
    };

    /// An empty frame (valid() false).
    CFrame();
    /// A frame over a block that holds a frame descriptor (for the SDK).
    explicit CFrame(Memory::CBlock const& block);
    /// Shares other's frame; the buffer stays taken while any copy lives.
    CFrame(CFrame const& other);
    /// Shares other's frame, letting go of this one's.
    CFrame& operator=(CFrame const& other);
    /// Lets go of the frame; the last holder hands its buffer back.
    ~CFrame() override;

    /// A frame with its own copy of the image and of what the transport
    /// reported for it; it holds no transport buffer of the stream.
    CFrame clone() const;
    /// Lets go of the frame; the object is empty afterwards.
    void reset();
    /// True when the object holds a frame.
    bool valid() const;
    /// The image bytes, getImageSize() of them; null for an empty frame.
    unsigned char const* getImage() const;
    /// 0 for a whole frame; otherwise the transport's status (packets missing, …).
    unsigned int getFrameStatus() const;
    /// The width in pixels.
    unsigned int getImageWidth() const;
    /// The height in lines.
    unsigned int getImageHeight() const;
    /// The image's size in bytes.
    unsigned int getImageSize() const;
    /// The pixel format.
    EPixelType getImagePixelFormat() const;
    /// The camera's time stamp of the frame, in its ticks.
    Vedov::UInt64 getImageTimeStamp() const;
    /// The frame's block id, counting the camera's frames.
    Vedov::UInt64 getBlockId() const;
    /// Fills types with the kinds of data the frame carries; false for an empty frame.
    bool getPayLoadTypes(Vedov::TVector<EPayloadType>& types) const;
    /// The number of chunks beside the image.
    unsigned int getChunkCount() const;
    /// The chunk at index: its id and its features' values as texts; false
    /// when index is not below getChunkCount().
    bool getChunkDataByIndex(unsigned int index, unsigned int& chunkId, Vedov::TVector<Vedov::CString>& values) const;

private:
    SFrameDesc* desc() const;
};

}  // namespace GenIVoz
}  // namespace Corvane
