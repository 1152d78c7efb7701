#pragma once

/// @file
/// The kinds and states of a stream's events, as the transports report them
/// and the camera SDK hands them on to its subscribers.

namespace Corvane {

/// The kinds of a transport's events.
enum EStackEventType {
    stackEventNone = 0,         ///< no event
    stackEventStreamError = 4,  ///< a stream error (see EStackStreamEventStatus)
    stackEventStreamFrame = 8   ///< a frame event
};

/// What happened on a stream (SStreamArg::status).
enum EStackStreamEventStatus {
    streamStatusNone = 0,        ///< nothing
    streamStatusFrameReady = 1,  ///< a frame is complete
    streamStatusFrameDrop = 2,   ///< a frame was dropped, no buffer was free (0x30000001 "ERROR_FRAME_DROP")
    streamStatusPacketLost = 3,  ///< packets of a frame were lost (0x30000002 "ERROR_PACKET_LOST")
    streamStatusImageError = 4   ///< a frame arrived damaged (0x30000003 "ERROR_IMAGE_ERROR")
};

}  // namespace Corvane
