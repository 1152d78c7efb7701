#pragma once

// What the flat functions share: the container check and the ways of
// filling containers and caller buffers.

#include "klgenapi/CAPIAdapter/KLAPI.h"

#include "klgenapi/GenInfo.h"
#include "klgenapi/GenInterfaces.h"

namespace KLGenApi {
namespace Flat {

// Whether the container is one that KLAPI_allocContainer made and that is
// still alive; other records are never dereferenced.
bool isValidContainer(SContainer const* container);
// Refuses the container with its reason, naming the calling function.
void reportInvalidContainer(char const* function, SContainer const* container, char const* name = nullptr);
// A pointer argument the call needs; a null one is refused with its name
// and left as the last error (0x10000004).
bool argument(void const* pointer, char const* name, char const* call);
// A length or count the call needs above 0; refused the same way.
bool positive(long long value, char const* name, char const* call);
// Both of the above for a container argument.
bool container(SContainer const* container, char const* call, char const* name = nullptr);

// Copies at most itemSize - 1 bytes of text into a zeroed field.
void copyField(char* field, unsigned int size, char const* text);
// At most length - 1 bytes and a terminating zero; the rest stays as it was.
void copyText(char* buffer, unsigned int length, char const* text);

// A call that succeeds leaves no earlier failure behind.
bool done(bool result);
// A handle the call may use: not null, and not one destroyed already (it
// is remembered until a new object takes its address). Otherwise the
// refusal names the call and is left as the last error.
bool handle(void const* object, char const* what, char const* call);
void handleDestroyed(void const* object);
void handleMade(void const* object);

void fillNameValues(SContainer* container, CGenInfo const& info);
void fillTexts(SContainer* container, CGenVector<CGenString>& texts);

}  // namespace Flat
}  // namespace KLGenApi
