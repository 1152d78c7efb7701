#pragma once

// One frame buffer of a stream's pool: a transport-layer frame buffer and
// the table of the frame's chunks with the parameters each chunk updates.

#include "klgenapi/GenInterfaces.h"
#include "GenTL/TLInterfaces.h"

namespace KLGenApi {

class CGenBuffer : public IGenBuffer {
public:
    CGenBuffer(IGenDevice* device, unsigned int width, unsigned int height, unsigned int size,
               unsigned int pixelFormat);
    ~CGenBuffer() override;

    void const* getImage() override;
    unsigned int getFrameStatus() override;
    unsigned int getImageWidth() override;
    unsigned int getImageHeight() override;
    unsigned int getImageSize() override;
    unsigned int getImagePixelFormat() override;
    uint64 getImageTimeStamp() override;
    uint64 getBlockId() override;
    bool getPayLoadTypes(CGenVector<EPayloadType>& types) override;
    unsigned int getChunkCount() override;
    bool getChunkDataByIndex(unsigned int index, unsigned int* id, CGenVector<CGenString>& texts) override;

    bool allocDataMem(unsigned int size);
    void freeDataMem();
    // Lets go of the transport buffer: every later call is refused as a
    // call on a freed buffer. The transport buffer is handed back with its
    // image memory, for the caller to free (off its own thread, if it will).
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLFrameBuffer> retire();
    // Rebuilds the chunk table from the frame that has just arrived and
    // hands each feature chunk to the device.
    void parseChunkData();
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLFrameBuffer> const& frameBuffer() const;

private:
    CGenBuffer(CGenBuffer const&) = delete;
    CGenBuffer& operator=(CGenBuffer const&) = delete;

    struct Private;
    Private* m_private;
    unsigned int m_width;
    unsigned int m_height;
    unsigned int m_size;
    unsigned int m_pixelFormat;
};

}  // namespace KLGenApi
