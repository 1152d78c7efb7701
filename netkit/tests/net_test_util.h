#pragma once

// Small helpers shared by the socket tests: the platform's error codes and
// a bounded wait for a descriptor, so that a broken socket fails a test
// instead of hanging it.

int lastSocketError();
int connResetCode();

// True when fd became readable (or writable) within a generous bound. A
// failed connection attempt counts as writable.
bool waitReady(int fd, bool forWrite);

// Sends count numbered datagrams ("%08d") to 127.0.0.1:port from outside
// the reactor (a python3 process where one can be started), with at most
// 128 unacknowledged, well within a socket's receive buffer: the receiver
// answers its running count as text every 32 datagrams. True when the sender finished.
bool runOutsideSender(unsigned short port, int count);

// Moves the socket fd onto descriptor 0 where the platform has one;
// returns the new descriptor, or -1 when the platform cannot.
int moveToDescriptorZero(int fd);

// Runs the python telnet peer against the console on 127.0.0.1:port:
// 1 when it found every answer right, 0 when not, -1 when this platform
// cannot start it.
int runTelnetPeer(unsigned short port);
