#include "gevkit/GigEInterface.h"

namespace Corvane {
namespace VQGenTL {
namespace Detail {

bool startSockets() { return true; }
void stopSockets() {}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
