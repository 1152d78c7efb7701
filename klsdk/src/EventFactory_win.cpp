#include "klsdk/EventFactory.h"

namespace Corvane {
namespace GenIVoz {

CEventFactory& CEventFactory::instance()
{
    // In the library's own module its statics end only after the process
    // has stopped every other thread, so the end would wait for ever on
    // threads that can no longer finish: the factory is never ended there.
    static CEventFactory* factory = new CEventFactory;
    return *factory;
}

}  // namespace GenIVoz
}  // namespace Corvane
