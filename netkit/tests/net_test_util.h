#pragma once

// Small helpers shared by the socket tests: the platform's error codes and
// a bounded wait for a descriptor, so that a broken socket fails a test
// instead of hanging it.

int lastSocketError();
int connResetCode();

// True when fd became readable (or writable) within a generous bound. A
// failed connection attempt counts as writable.
bool waitReady(int fd, bool forWrite);
