#pragma once

/// @file
/// The records a camera's event subscribers receive: connection changes,
/// stream events, message-channel events and parameter updates.

#include "GenTL/StreamEvents.h"
#include "Vedov/CString.h"
#include "Vedov/Function.h"
#include "Vedov/Vector.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

/// A change of a camera's connection. Event 0: the camera was lost (no
/// answer for the heartbeat time-out, or it dropped this host);
/// isConnected() is false from then. Event 1: it is back: it answers again
/// after a silence (not controlled until the program connects it again), or
/// the program connected it again.
struct SConnectArg {
    std::int32_t event;  ///< 0 disconnected, 1 connected
};

/// An event of a camera's stream.
struct SStreamArg {
    std::uint32_t channel;           ///< the stream channel
    std::uint64_t blockId;           ///< the frame's block id
    std::uint64_t timeStamp;         ///< the frame's time stamp, in the camera's ticks
    EStackStreamEventStatus status;  ///< what happened
};

/// An event the camera sent on its message channel.
struct SMsgChannelArg {
    std::uint16_t eventId;                      ///< the camera's event id
    std::uint16_t channelId;                    ///< the stream channel it concerns
    std::uint64_t timeStamp;                    ///< the camera's time stamp
    char reserved[40];                          ///< unused
    Vedov::TVector<Vedov::CString> paramNames;  ///< the features the event carries
};

/// Features whose values changed.
struct SParamUpdataArg {
    bool isPoll;                                ///< true when found by polling, false when the camera reported it
    char reserved[40];                          ///< unused
    Vedov::TVector<Vedov::CString> paramNames;  ///< the features that changed
};

/// A connection callback.
typedef Vedov::TFunction1<void, SConnectArg const&> ConnectArgProc;
/// A stream-event callback.
typedef Vedov::TFunction1<void, SStreamArg const&> StreamArgProc;
/// A message-channel callback.
typedef Vedov::TFunction1<void, SMsgChannelArg const&> MsgChannelProc;
/// A parameter-update callback.
typedef Vedov::TFunction1<void, SParamUpdataArg const&> ParamUpdateProc;

}  // namespace GenIVoz
}  // namespace Corvane
