#pragma once

// The records a camera's event subscribers receive: connection changes,
// stream events, message-channel events and parameter updates.

#include "GenTL/StreamEvents.h"
#include "Vedov/CString.h"
#include "Vedov/Function.h"
#include "Vedov/Vector.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

// event 0: the camera was lost (no answer for the heartbeat time-out, or it
// dropped this host); isConnected() is false from then. event 1: it is
// back: it answers again after a silence (not controlled until the program
// connects it again), or the program connected it again.
struct SConnectArg {
    std::int32_t event;  // 0 disconnected, 1 connected
};

struct SStreamArg {
    std::uint32_t channel;
    std::uint64_t blockId;
    std::uint64_t timeStamp;
    EStackStreamEventStatus status;
};

struct SMsgChannelArg {
    std::uint16_t eventId;
    std::uint16_t channelId;
    std::uint64_t timeStamp;
    char reserved[40];
    Vedov::TVector<Vedov::CString> paramNames;
};

struct SParamUpdataArg {
    bool isPoll;
    char reserved[40];
    Vedov::TVector<Vedov::CString> paramNames;
};

typedef Vedov::TFunction1<void, SConnectArg const&> ConnectArgProc;
typedef Vedov::TFunction1<void, SStreamArg const&> StreamArgProc;
typedef Vedov::TFunction1<void, SMsgChannelArg const&> MsgChannelProc;
typedef Vedov::TFunction1<void, SParamUpdataArg const&> ParamUpdateProc;

}  // namespace GenIVoz
}  // namespace Corvane
