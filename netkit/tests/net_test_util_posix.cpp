#include "net_test_util.h"

#include <cerrno>
#include <poll.h>

int lastSocketError() { return errno; }
int connResetCode() { return ECONNRESET; }

bool waitReady(int fd, bool forWrite)
{
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, 10000) == 1;
}
