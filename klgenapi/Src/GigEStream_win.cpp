/*
 * Receives a stream's datagrams through an I/O completion port that also carries the wake-up.
 * receivePathNext posts a receive unless one is outstanding, then blocks until something is
 * queued: a positive result is a byte count, 0 means try again, -1 means stop. The receive loop
 * must have ended before receivePathDestroy is called.
 */
#include "GigEStream.h"

#include <winsock2.h>
#include <windows.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// One overlapped receive at a time, completed through the stream's port.
// The socket's completion key is the address of the stored handle, so that
// a key of 0 can only be the wake-up.
struct ReceivePath {
    HANDLE port;
    SOCKET socket;
    OVERLAPPED overlapped;
    WSABUF buffer;
    int operation; // 1 receive
    // True from posting a receive until its completion is taken. Meanwhile the system may write to
    // overlapped, from, fromLength and the caller's buffer, so none of them may move or go away. A
    // wake can end the loop in this state, which leaves the buffer in use until receivePathDestroy
    // has collected the receive.
    bool pending;
    sockaddr_in from;
    INT fromLength;
};

namespace {
enum { kReceive = 1 };
}

ReceivePath* receivePathCreate()
{
    ReceivePath* const path = new ReceivePath();
    path->port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    path->socket = INVALID_SOCKET;
    path->operation = kReceive;
    return path;
}

bool receivePathAttach(ReceivePath* path, int socket)
{
    if (!path->port)
        return false;
    // The step through unsigned int prevents sign extension when SOCKET is 64 bits wide.
    path->socket = static_cast<SOCKET>(static_cast<unsigned int>(socket));
    return ::CreateIoCompletionPort(reinterpret_cast<HANDLE>(path->socket), path->port,
                                    reinterpret_cast<ULONG_PTR>(&path->socket), 0) != nullptr;
}

int receivePathNext(ReceivePath* path, unsigned char* buffer, unsigned int length, unsigned int* fromIp,
                    unsigned short* fromPort)
{
    if (!path || !path->port)
        return -1;
    if (!path->pending && path->socket != INVALID_SOCKET && length > 0) {
        ZeroMemory(&path->overlapped, sizeof path->overlapped);
        path->buffer.buf = reinterpret_cast<char*>(buffer);
        path->buffer.len = length;
        DWORD flags = 0;
        path->from = sockaddr_in();
        path->fromLength = sizeof path->from;
        int const rc = ::WSARecvFrom(path->socket, &path->buffer, 1, nullptr, &flags,
                                     reinterpret_cast<sockaddr*>(&path->from), &path->fromLength, &path->overlapped,
                                     nullptr);
        // A receive that finishes at once still queues a completion, so both outcomes count as
        // pending.
        if (rc == 0 || ::WSAGetLastError() == WSA_IO_PENDING)
            path->pending = true;
    }
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED done = nullptr;
    BOOL const ok = ::GetQueuedCompletionStatus(path->port, &bytes, &key, &done, INFINITE);
    // Cleared before the result is checked, because a failed receive is also over and the next
    // call must post a new one.
    if (done == &path->overlapped)
        path->pending = false;
    if (!ok)
        return 0;
    if (key == 0)
        return -1;
    if (done != &path->overlapped || bytes == 0 || path->operation != kReceive || path->from.sin_family != AF_INET)
        return 0;
    *fromIp = ntohl(path->from.sin_addr.s_addr);
    *fromPort = ntohs(path->from.sin_port);
    return static_cast<int>(bytes);
}

void receivePathWake(ReceivePath* path)
{
    if (path->port)
        ::PostQueuedCompletionStatus(path->port, 0, 0, nullptr);
}

void receivePathDestroy(ReceivePath* path)
{
    // A receive still posted would complete into freed memory: cancel it
    // and take its completion before the record goes.
    if (path->pending && path->socket != INVALID_SOCKET) {
        ::CancelIoEx(reinterpret_cast<HANDLE>(path->socket), &path->overlapped);
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED done = nullptr;
        // Up to ten waits of 100 ms. A wake-up still in the queue may be taken first; it does not
        // match overlapped, so the loop goes on.
        for (int i = 0; i < 10 && path->pending; ++i) {
            ::GetQueuedCompletionStatus(path->port, &bytes, &key, &done, 100);
            if (done == &path->overlapped)
                path->pending = false;
        }
    }
    if (path->port)
        ::CloseHandle(path->port);
    delete path;
}

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
