#include "klsdk/EventFactory.h"

namespace Corvane {
namespace GenIVoz {

CEventFactory& CEventFactory::instance()
{
    static CEventFactory factory;
    return factory;
}

}  // namespace GenIVoz
}  // namespace Corvane
