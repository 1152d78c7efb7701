// Containers of the flat interface: allocation, the validity check and
// filling.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenError.h"

#include "Vedov/Mutex.h"

#include "Vedov/SystemCall.h"

#include <cstdlib>
#include <deque>
#include <cstring>
#include <new>
#include <set>

using namespace KLGenApi;

namespace {

// The record behind a container's validity pointer: the sum of its own and
// the container's addresses, and the container's address.
struct SValidity {
    // Addition of the two addresses wraps, so only subtraction with the same wrapping gives the
    // other address back.
    std::int64_t sum;
    SContainer* container;
};

std::int64_t address(void const* pointer)
{
    // Sign-extended as the 32-bit build stores them; full width on x64.
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer));
}

// Adds as unsigned, where overflow wraps; the same overflow in signed arithmetic would be
// undefined behaviour.
std::int64_t wrappingSum(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// The containers made here and not yet freed. A caller's own record, or one
// already freed, is refused before anything it points to is read.
Corvane::Vedov::CMutex& registryLock()
{
    // Allocated once and never deleted, so the lock still works when containers are freed while
    // static objects are being destroyed at exit. The registry set below is kept the same way.
    static Corvane::Vedov::CMutex* lock = new Corvane::Vedov::CMutex;
    return *lock;
}

std::set<SContainer const*>& registry()
{
    static std::set<SContainer const*>* live = new std::set<SContainer const*>;
    return *live;
}

}  // namespace

namespace KLGenApi {
namespace Flat {

// Membership in the registry is tested first, because the validity pointer may be read only in a
// record known to be live. The sum is then checked against the record's own address: with the
// container at 0x1000 and its validity record at 0x2000 the sum is 0x3000, and 0x3000 - 0x1000
// gives 0x2000 again. Takes the registry lock itself.
bool isValidContainer(SContainer const* container)
{
    if (!container)
        return false;
    Corvane::Vedov::CMutexGuard guard(registryLock());
    if (!registry().count(container) || !container->validity)
        return false;
    SValidity const* validity = static_cast<SValidity const*>(container->validity);
    return wrappingSum(validity->sum, -address(validity->container)) == address(validity);
}

void reportInvalidContainer(char const* function, SContainer const* container, char const* name)
{
    if (!container && name)
        KLGEN_FAIL(Detail::reportError, 0x10000004, "%s: the container %s is null\n", function, name);
    else if (!container)
        KLGEN_FAIL(Detail::reportError, 0x10000004, "%s: the container is null\n", function);
    else
        KLGEN_FAIL(Detail::reportError, 0x10000004,
                   "%s: the container was not made by KLAPI_allocContainer, or was freed already\n", function);
}

// Reports and returns false rather than throwing, so the exported functions can chain it with &&
// or || and stop at the first bad argument.
bool argument(void const* pointer, char const* name, char const* call)
{
    if (pointer)
        return true;
    KLGEN_FAIL(Detail::reportError, 0x10000004, "%s: the argument %s is null\n", call, name);
    return false;
}

// Taking long long lets one check serve signed and unsigned 32-bit arguments: -1 is refused, while
// 4294967295 keeps its value and passes.
bool positive(long long value, char const* name, char const* call)
{
    if (value > 0)
        return true;
    KLGEN_FAIL(Detail::reportError, 0x10000004, "%s: the argument %s is %lld, not above 0\n", call, name, value);
    return false;
}

bool container(SContainer const* record, char const* call, char const* name)
{
    if (isValidContainer(record))
        return true;
    reportInvalidContainer(call, record, name);
    return false;
}

// Cuts text to fit and terminates it in each case: with size 4, "abcdef" becomes "abc" plus the
// terminator, and a null text becomes an empty string. The size must be at least 1, since size - 1
// is unsigned and would wrap at 0. Bytes after the terminator are left as they were.
void copyField(char* field, unsigned int size, char const* text)
{
    std::size_t const length = text ? std::strlen(text) : 0;
    std::size_t const taken = length < size - 1 ? length : size - 1;
    if (taken)
        std::memcpy(field, text, taken);
    field[taken] = '\0';
}

void copyText(char* buffer, unsigned int length, char const* text) { copyField(buffer, length, text); }

void fillNameValues(SContainer* container, CGenInfo const& info)
{
    // With no entries the container is left as it was, earlier items included.
    unsigned short const count = info.getCount();
    if (!count || !initItemForContainer(container, count, KLAPI_NAME_VALUE_SIZE, containerNameValue))
        return;
    char* item = static_cast<char*>(container->items);
    for (unsigned short i = 0; i < count; ++i, item += KLAPI_NAME_VALUE_SIZE) {
        CGenString name, value;
        info.getMeta(i, name, value);
        // An item is two fixed fields side by side: the name at offset 0 and the value
        // KLAPI_TEXT_SIZE bytes later. KLAPI_createDevice reads the same layout back.
        copyField(item, KLAPI_TEXT_SIZE, name.c_str());
        copyField(item + KLAPI_TEXT_SIZE, KLAPI_TEXT_SIZE, value.c_str());
    }
}

void fillTexts(SContainer* container, CGenVector<CGenString>& texts)
{
    unsigned int const count = texts.size();
    if (!count || !initItemForContainer(container, count, KLAPI_TEXT_SIZE, containerText))
        return;
    char* item = static_cast<char*>(container->items);
    for (unsigned int i = 0; i < count; ++i, item += KLAPI_TEXT_SIZE)
        copyField(item, KLAPI_TEXT_SIZE, texts[i].c_str());
}

// Clears the last error only on success. On failure the error set by the check or call that
// refused stays for the program to read, and the result passes through unchanged so that this can
// wrap a return expression.
bool done(bool result)
{
    if (result)
        Corvane::Vedov::setLastError(0);
    return result;
}

namespace {

// Destroyed handles, the oldest forgotten first.
struct Destroyed {
    Corvane::Vedov::CMutex lock;
    // The set answers whether an address is dead; the queue beside it remembers the order in which
    // addresses came, so that the oldest can be dropped.
    std::set<void const*> addresses;
    std::deque<void const*> order;
};

Destroyed& destroyed()
{
    static Destroyed* set = new Destroyed;
    return *set;
}

}  // namespace

void handleDestroyed(void const* object)
{
    Destroyed& dead = destroyed();
    Corvane::Vedov::CMutexGuard guard(dead.lock);
    // An address already recorded is not queued a second time.
    if (!dead.addresses.insert(object).second)
        return;
    dead.order.push_back(object);
    // Bounds the memory spent on dead handles: the 4097th entry pushes out the oldest one, which
    // is from then on no longer recognised as destroyed.
    while (dead.order.size() > 4096) {
        dead.addresses.erase(dead.order.front());
        dead.order.pop_front();
    }
}

// The allocator may place a new object where a destroyed one was. Without this erase the new
// handle would be refused as destroyed, so each function that makes a device or stream calls it
// before returning the handle.
void handleMade(void const* object)
{
    Destroyed& dead = destroyed();
    Corvane::Vedov::CMutexGuard guard(dead.lock);
    dead.addresses.erase(object);
}

// Refuses null and the addresses recorded by handleDestroyed. It compares the address only and
// never reads the object, which may already be freed.
bool handle(void const* object, char const* what, char const* call)
{
    if (!object) {
        KLGEN_FAIL(Detail::reportError, 0x1000000C, "%s: the %s handle is null\n", call, what);
        return false;
    }
    Destroyed& dead = destroyed();
    Corvane::Vedov::CMutexGuard guard(dead.lock);
    if (dead.addresses.count(object)) {
        KLGEN_FAIL(Detail::reportError, 0x1000000C, "%s: the %s handle was destroyed already\n", call, what);
        return false;
    }
    return true;
}

}  // namespace Flat
}  // namespace KLGenApi

extern "C" {

SContainer* KLAPI_CALL KLAPI_allocContainer(void)
{
    SContainer* container = static_cast<SContainer*>(std::calloc(1, sizeof(SContainer)));
    SValidity* validity = static_cast<SValidity*>(std::calloc(1, sizeof(SValidity)));
    if (!container || !validity) {
        // One of the two may have been allocated; std::free ignores the null one.
        std::free(container);
        std::free(validity);
        return nullptr;
    }
    validity->container = container;
    validity->sum = wrappingSum(address(validity), address(container));
    container->validity = validity;
    container->count = 0;
    container->type = containerEmpty;
    container->items = nullptr;
    // Registered last, once the validity record is complete, so a check on another thread cannot
    // meet a half-filled container.
    Corvane::Vedov::CMutexGuard guard(registryLock());
    registry().insert(container);
    return container;
}

void KLAPI_CALL KLAPI_freeContainer(SContainer** container)
{
    // Nothing to free is not an error: a null argument, or a pointer cleared by an earlier call,
    // returns without a report.
    if (!container || !*container)
        return;
    SContainer* const target = *container;
    if (!Flat::isValidContainer(target)) {
        Flat::reportInvalidContainer("KLAPI_freeContainer", target);
        return;
    }
    {
        Corvane::Vedov::CMutexGuard guard(registryLock());
        // The address leaves the registry before the memory is released. In the other order,
        // another thread could be given the same address for a new container and register it, and
        // this erase would then remove the live one.
        registry().erase(target);
    }
    std::free(target->items);
    std::free(target->validity);
    std::free(target);
    *container = nullptr;
}

SContainer* KLAPI_CDECL initItemForContainer(SContainer* container, unsigned int count, unsigned int itemSize,
                                             EContainerType type)
{
    // A zero count or item size leaves the record untouched.
    if (!container || !count || !itemSize)
        return container;
    // Allocated before the earlier items are freed, so the record keeps those when no memory is to
    // be had. The new items start zeroed.
    void* const items = std::calloc(count, itemSize);
    if (!items)
        return container;
    // The earlier items of our own containers go; a caller's record may
    // point at memory that is not ours to free.
    if (Flat::isValidContainer(container))
        std::free(container->items);
    container->items = items;
    container->count = static_cast<uint16_t>(count);
    container->type = static_cast<uint32_t>(type);
    return container;
}

}  // extern "C"
