#pragma once

// The stream and frame-buffer objects as far as they exist so far: they are
// made by their factories and report their versions; their operations are
// the interface defaults until GVSP reception is built.

#include "GenTL/TLInterfaces.h"

namespace Corvane {
namespace VQGenTL {

class CGigeStream : public ITLStream {
public:
    class CFactory : public ITLStream::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLStream* create(unsigned short channel) override;
    };

    explicit CGigeStream(unsigned short channel) : m_channel(channel) {}
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override;
    unsigned short channel() const { return m_channel; }

protected:
    ~CGigeStream() override {}

private:
    unsigned short m_channel;
};

class CGigeFrameBuffer : public ITLFrameBuffer {
public:
    class CFactory : public ITLFrameBuffer::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLFrameBuffer* create(Component::TComPtr<ITLInterface> const& owner) override;
    };

    explicit CGigeFrameBuffer(Component::TComPtr<ITLInterface> const& owner) : m_owner(owner) {}
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override;

protected:
    ~CGigeFrameBuffer() override {}

private:
    Component::TComPtr<ITLInterface> m_owner;
};

} // namespace VQGenTL
} // namespace Corvane
