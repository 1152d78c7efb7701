#pragma once

// KLGenApi's own component framework: reference-counted objects, the
// factories registered by interface id and class id, the component pointer
// and the named component creators. It is an older build than the SDK
// stack's framework and shares nothing with it.

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <cstddef>
#include <cstdint>

namespace Corvane {
namespace Component {

// Error codes of the framework; the texts are registered with the first
// factory.
enum {
    errInterfaceNotFound = 0x10030000,
    errClassNotFound = 0x10030001,
    errClientNotFound = 0x10030002,
    errClientNotExist = 0x10030003,
    errNotLogin = 0x10030004,
    errTringLogin = 0x10030005,
    errUserNameInvalid = 0x10030006,
    errPasswordInvalid = 0x10030007,
    errPeerBlocked = 0x10030008,
    errPeerInBlacklist = 0x10030009,
    errUserNameUsed = 0x1003000A,
    errTooManyConnections = 0x1003000B,
    errNoAuthority = 0x1003000C,
    errCreateObjectFailed = 0x1003000D,
    errGetInstanceFailed = 0x1003000E,
    errLoginChallenge = 0x1003000F,
    // Set by the default body of an operation a class does not provide.
    errNotImplemented = 0x10030010
};

// A class id; for a remote class the part before the first "." names the
// client class.
struct ClassID {
    ClassID(char const* text = "") : name(text) {}
    char const* name;
};

// Connection description of a remote component server. Texts may be null
// (read as empty). The meaning of most fields belongs to the concrete
// client classes.
struct ServerInfo {
    char const* address;
    int port;
    char const* userName;
    char const* password;
    char const* service;
    bool secure;
    bool compressed;
    char const* proxyAddress;
    char const* proxyUser;
    char const* proxyPassword;
    char const* note;
    int proxyPort;
    char const* protocol;
    bool multicast;
    int timeout;
    int retries;
    char const* peerId;
    char const* domain;
    char const* extra;

    // "No server": recognised by its address, never by its contents.
    static ServerInfo const none;
};

namespace Detail {
class CObjectTable;
struct UnknownInternal;
}  // namespace Detail

class IClient;

class IUnknown {
public:
    IUnknown();
    virtual ~IUnknown();
    // Ends the object once its last reference is gone.
    virtual void destroy() = 0;
    virtual Vedov::CVersion getVersion() = 0;
    virtual int addRef();
    virtual int release();

    IUnknown(IUnknown const&) = delete;
    IUnknown& operator=(IUnknown const&) = delete;

private:
    friend struct Detail::UnknownInternal;
    Detail::UnknownInternal* m_internal;
};

// Base of every factory; slot 2, create, is declared by each interface's
// factory with that interface's arguments.
class IFactoryUnknown {
public:
    virtual ~IFactoryUnknown();
    virtual char const* getClassID() = 0;

    // Stores this factory under iid and its class id, replacing any other.
    bool registerFactory(char const* iid);
    // Nulls the entry; it stays in the registry.
    bool unregisterFactory(char const* iid);
};

namespace Detail {

class CComponentHelper {
public:
    static int addRef(IUnknown* object);
    static int release(IUnknown* object);
    static IUnknown* makeComponentObject(IUnknown* object);
    static IUnknown* makeComponentInstance(IUnknown* object);
    static bool setAsCurrentUser(IClient* client);
    static IFactoryUnknown* getComponentFactory(char const* iid, ClassID const& classId, ServerInfo const& server,
                                                IClient*& client);
    static IFactoryUnknown* getComponentFactory(char const* iid, ClassID const& classId, int clientId,
                                                IClient*& client);
};

// The client side of a component pointer, for code that sees IClient only
// declared.
int addRefClient(IClient* client);
int releaseClient(IClient* client);

int decreaseRefCount(IUnknown* object);
void setObjectTable(IUnknown* object, CObjectTable* table);
void makeInstanceForTable(IUnknown* object);

}  // namespace Detail

// The class ids registered under one interface id, in registry order.
class ClassIDList {
public:
    explicit ClassIDList(char const* iid);
    ~ClassIDList();
    ClassIDList(ClassIDList const&) = delete;
    ClassIDList& operator=(ClassIDList const&) = delete;

    std::size_t size() const;
    Vedov::CString operator[](int index) const;

private:
    struct Internal;
    Internal* m_internal;
};

// Holds one reference of a component, and of the client it came through.
template <class T>
class TComPtr {
public:
    TComPtr() : m_ptr(NULL), m_client(NULL) {}

    // A factory's fresh object; the client's reference passes to the pointer.
    explicit TComPtr(IUnknown* object, IClient* client = NULL)
        : m_ptr(dynamic_cast<T*>(Detail::CComponentHelper::makeComponentObject(object))), m_client(client)
    {}

    TComPtr(TComPtr const& other) : m_ptr(other.m_ptr), m_client(other.m_client)
    {
        Detail::CComponentHelper::addRef(m_ptr);
        Detail::addRefClient(m_client);
    }

    TComPtr& operator=(TComPtr const& other)
    {
        if (this == &other)
            return *this;
        Detail::CComponentHelper::addRef(other.m_ptr);
        Detail::addRefClient(other.m_client);
        T* const oldPtr = m_ptr;
        IClient* const oldClient = m_client;
        m_ptr = other.m_ptr;
        m_client = other.m_client;
        Detail::CComponentHelper::release(oldPtr);
        Detail::releaseClient(oldClient);
        return *this;
    }

    ~TComPtr()
    {
        Detail::CComponentHelper::release(m_ptr);
        Detail::releaseClient(m_client);
    }

    T* operator->() const
    {
        Detail::CComponentHelper::setAsCurrentUser(m_client);
        VEDOV_ASSERT(m_ptr != NULL);
        return m_ptr;
    }

    T* get() const { return m_ptr; }
    IClient* getClient() const { return m_client; }

private:
    T* m_ptr;
    IClient* m_client;
};

// Named components: creators registered in the process or exported by a
// component library "<name>.dll" as "create<name>Object".
typedef IUnknown* (*ComponentCreator)(void const* argument);

bool registerComponentCreator(char const* name, ComponentCreator creator);
ComponentCreator getDynamicCreator(char const* name);
// Reuses the live component made for an equal description (or for none).
IUnknown* createComponent(char const* name, ServerInfo const* description);
// Always makes a new component.
IUnknown* createComponent(char const* name, int argument);
bool destroyComponent(IUnknown* object, char const* name, bool registered);

}  // namespace Component
}  // namespace Corvane
