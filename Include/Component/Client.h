#pragma once

// A component that lives in another process, reached through a client that
// logs in to its server. Calls through a TComPtr that carries a client run
// as that client's user.

#include "Component/Unknown.h"

namespace Corvane {
namespace Component {

namespace Detail {
struct ClientInternal;
} // namespace Detail

class VEDOV_API IClient : public IUnknown {
public:
    IClient();
    IClient(IClient const& other);
    IClient& operator=(IClient const& other);
    ~IClient() override;

    // True when the connection to the server is broken.
    virtual bool checkBroken() = 0;
    virtual bool login() = 0;
    virtual bool close() = 0;
    // Writes the client's user id; callers start it at -1.
    virtual bool getUserID(int& userId) = 0;

    // The user on whose behalf the calling thread calls remote components;
    // 0 when none was stored on this thread.
    static int getCurrentUserID();

protected:
    Detail::ClientInternal* m_internal;
};

} // namespace Component
} // namespace Corvane
