#pragma once

// The kinds and states of a stream's events, as the transports report them
// and the camera SDK hands them on to its subscribers; on their own so that
// the SDK's public event records need none of the transport interfaces.

namespace Corvane {

enum EStackEventType { stackEventNone = 0, stackEventStreamError = 4, stackEventStreamFrame = 8 };

enum EStackStreamEventStatus {
    streamStatusNone = 0,
    streamStatusFrameReady = 1,
    streamStatusFrameDrop = 2,
    streamStatusPacketLost = 3,
    streamStatusImageError = 4
};

}  // namespace Corvane
