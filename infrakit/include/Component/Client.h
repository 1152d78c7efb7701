#pragma once

// A component that lives in another process, reached through a client that
// logs in to its server. Calls through a TComPtr that carries a client run
// as that client's user.

#include "Component/Factory.h"
#include "Component/Unknown.h"
#include "Vedov/CString.h"
#include "Vedov/Function.h"
#include "Vedov/Time.h"

namespace Corvane {
namespace Component {

template <class T>
class TComPtr;

namespace Detail {
struct ClientInternal;
struct ClientRecordAccess;
}  // namespace Detail

// The server's login challenge; its words are the client class's business.
struct ServerChallenge {
    ServerChallenge();
    ~ServerChallenge();
    ServerChallenge& operator=(ServerChallenge const& other);

    unsigned int words[27];
};

class IClient : public IUnknown {
public:
    enum Status { statusAborted = 2 };

    typedef Vedov::TFunction5<void, void*, ClassID, TComPtr<IClient>, Status, int> StatusProc;

    // Makes the clients of one client class; filed under the interface
    // "Client" and the client class id.
    class IFactory : public IFactoryUnknown {
    public:
        IFactory();
        IFactory(IFactory const& other);
        IFactory& operator=(IFactory const& other);
        ~IFactory() override;

        char const* getClassID() override = 0;
        // A new client carrying its initial, unclaimed reference; null on failure.
        virtual IClient* create(Vedov::CString const& serverUri) = 0;

        static char const* iid();
        // The listed client of this class whose user is userId; no
        // reference is added. Null when there is none.
        IClient* instance(int userId);
    };

    IClient();
    // A copy is a separate object that no factory made: it has no client
    // record of its own and shares none.
    IClient(IClient const& other);
    // Each client keeps its own record.
    IClient& operator=(IClient const& other);
    ~IClient() override;

    // True when the connection to the server is broken.
    virtual bool checkBroken() = 0;
    virtual bool login() = 0;
    virtual bool close() = 0;
    // Writes the client's user id; callers start it at -1.
    virtual bool getUserID(int& userId) = 0;

    // Optional operations; a client class that does not provide one sets
    // the last error errNotImplemented and returns false.
    virtual bool getCurrentTime(Vedov::CTime& time);
    virtual bool setCurrentTime(Vedov::CTime const& time, int toleranceSeconds);
    virtual bool loginAgain(Vedov::CString const& text);
    virtual bool checkAuthorityString(char const* authority);
    virtual bool loginFirst();
    virtual bool getChallenge(ServerChallenge& challenge);

    // At most eight procedures; an empty one or one already attached is
    // refused.
    virtual bool attachStatusProc(StatusProc const& proc);
    // Does not wait for a running call of proc.
    virtual bool detachStatusProc(StatusProc const& proc);

    // The following work only on clients made through a client factory.
    bool getServerURI(Vedov::CString& serverUri);
    bool getLoginTime(Vedov::CTime& loginTime);
    // Tells every status procedure statusAborted with reason, then closes
    // the client; returns what close returns.
    bool abort(int reason);
    void setCustomData(void* data);
    void* getCustomData();

    // Kept for callers of the older interface; stores nothing.
    bool saveUserName(char const* userName);

    // The user on whose behalf the calling thread calls remote components;
    // 0 when none was stored on this thread.
    static int getCurrentUserID();

protected:
    Detail::ClientInternal* m_internal;

private:
    friend struct Detail::ClientRecordAccess;
};

}  // namespace Component
}  // namespace Corvane

#include "Component/ComPtr.h"
