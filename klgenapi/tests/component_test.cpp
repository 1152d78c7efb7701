/*
 * Checks how components are counted, shared and found by name. Raw objects and TComPtr are driven
 * through their hand-out and release steps, with the reference count read in between. Creators
 * registered under a name are then checked for sharing one object among equal descriptions, and
 * unregistered names are looked up in component libraries. The creators note their calls in
 * file-level variables, so a test that counts calls must reset them first.
 */
#include "component_fixtures.h"
#include "log_lines.h"

#include "klgenapi/Component/GenClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace Corvane::Component;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Detail::CComponentHelper;

TEST(ComponentObject, InstancesAndObjectsCountAsHandedOut)
{
    CountedObject* const object = new CountedObject;
    EXPECT_EQ(1, refCount(object));
    // The first hand-out takes over the count of 1 that a new object starts with. Only the second
    // call adds a reference, giving 2.
    EXPECT_EQ(object, CComponentHelper::makeComponentInstance(object));
    EXPECT_EQ(1, refCount(object));
    CComponentHelper::makeComponentInstance(object);
    EXPECT_EQ(2, refCount(object));
    // An object already handed out stays at its count.
    EXPECT_EQ(object, CComponentHelper::makeComponentObject(object));
    EXPECT_EQ(2, refCount(object));

    int const destroyed = CountedObject::destroyed();
    // release returns what is left: 2 becomes 1, then 0, and at 0 the object is destroyed.
    EXPECT_EQ(1, CComponentHelper::release(object));
    EXPECT_EQ(0, CComponentHelper::release(object));
    EXPECT_EQ(destroyed + 1, CountedObject::destroyed());

    // Cleared so that the code read next can only come from the call under test.
    setLastError(0);
    EXPECT_EQ(nullptr, CComponentHelper::makeComponentObject(nullptr));
    EXPECT_EQ(0x1003000D, getLastError());
    EXPECT_EQ(nullptr, CComponentHelper::makeComponentInstance(nullptr));
    EXPECT_EQ(0x1003000E, getLastError());
    EXPECT_EQ(0, CComponentHelper::addRef(nullptr));
    EXPECT_EQ(0, CComponentHelper::release(nullptr));
    EXPECT_FALSE(CComponentHelper::setAsCurrentUser(nullptr));

    setLastError(0);
    // A pointer built from null reports the same code as makeComponentObject(nullptr).
    TComPtr<CountedObject> const empty(nullptr);
    EXPECT_EQ(0x1003000D, getLastError());
}

TEST(ComponentObject, PointersShareAndDropTheirReference)
{
    CountedObject* const object = new CountedObject;
    int const destroyed = CountedObject::destroyed();
    {
        // The pointer takes over the new object's reference, so the count stays 1 and no extra
        // release is needed.
        TComPtr<CountedObject> first(object);
        EXPECT_EQ(1, refCount(object));
        TComPtr<CountedObject>& alias = first;
        // Self-assignment of the sole owner: dropping the old reference before taking the new one
        // would destroy the object here.
        first = alias;
        EXPECT_EQ(1, refCount(object));

        TComPtr<CountedObject> second(first);
        EXPECT_EQ(2, refCount(object));
        TComPtr<CountedObject> third;
        third = second;
        EXPECT_EQ(3, refCount(object));
        // Assigning an empty pointer gives up the reference of third, 3 to 2; the scope's end then
        // drops second and first, so the object is destroyed exactly once.
        third = TComPtr<CountedObject>();
        EXPECT_EQ(2, refCount(object));
        EXPECT_EQ(1, second->getVersion().major);
    }
    EXPECT_EQ(destroyed + 1, CountedObject::destroyed());
}

TEST(ComponentObjectDeathTest, EmptyPointerStopsOnUse)
{
    TComPtr<CountedObject> const empty;
    // The statement runs in a child process, so the failed assertion ends that one and not the
    // test program. The text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(empty->getVersion(), "assertion \\(m_ptr != NULL\\) failed");
}

namespace {

int g_creatorCalls = 0;
void const* g_lastArgument = nullptr;

IUnknown* makeCounted(void const* argument)
{
    ++g_creatorCalls;
    g_lastArgument = argument;
    return new CountedObject;
}

IUnknown* makeNothing(void const*) { return nullptr; }

ServerInfo description(char const* address, int port)
{
    ServerInfo info = {};
    info.address = address;
    info.port = port;
    info.userName = "operator";
    return info;
}

}  // namespace

TEST(NamedComponent, EqualDescriptionsShareOneObjectUntilItGoes)
{
    LogLines log(3);
    EXPECT_TRUE(registerComponentCreator("Named", &makeNothing));
    // The second registration succeeds with a warning and takes the place of the first. Had
    // makeNothing stayed in force, the first createComponent below would return null.
    EXPECT_TRUE(registerComponentCreator("Named", &makeCounted));
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_NE(std::string::npos,
              log.lines()[0].find("|warn  registerComponentCreator creator for 'Named' already exist!"));

    ServerInfo const camera = description("10.0.0.1", 3956);
    // The same text in separate storage, so a match must come from comparing characters and not
    // pointers.
    std::string const sameAddress = "10.0.0.1";
    ServerInfo const equal = description(sameAddress.c_str(), 3956);
    ServerInfo secured = camera;
    secured.secure = true;
    // Fields past the first flag play no part.
    ServerInfo other = camera;
    other.note = "different";

    g_creatorCalls = 0;
    IUnknown* const first = createComponent("Named", &camera);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(&camera, g_lastArgument);
    EXPECT_EQ(first, createComponent("Named", &equal));
    EXPECT_EQ(first, createComponent("Named", &other));
    EXPECT_EQ(3, refCount(first));
    // No description is a key of its own: it shares nothing with camera, but a second null request
    // gets the same object.
    IUnknown* const undescribed = createComponent("Named", static_cast<ServerInfo const*>(nullptr));
    IUnknown* const withFlag = createComponent("Named", &secured);
    EXPECT_NE(first, undescribed);
    EXPECT_NE(first, withFlag);
    EXPECT_EQ(undescribed, createComponent("Named", static_cast<ServerInfo const*>(nullptr)));
    // Six requests, three creator calls: one each for camera, null and secured.
    EXPECT_EQ(3, g_creatorCalls);

    int const destroyed = CountedObject::destroyed();
    first->release();
    first->release();
    // Three equal requests hold three references, so only the third release destroys the object.
    EXPECT_EQ(0, first->release());
    EXPECT_EQ(destroyed + 1, CountedObject::destroyed());
    // Its instance record went with it: an equal description makes a new one.
    IUnknown* const again = createComponent("Named", &equal);
    EXPECT_EQ(4, g_creatorCalls);
    again->release();
    undescribed->release();
    undescribed->release();
    withFlag->release();
    // Four objects are gone: first, again, undescribed after its two releases, and withFlag.
    EXPECT_EQ(destroyed + 4, CountedObject::destroyed());

    // The integer form always makes a new object and never reuses it.
    IUnknown* const a = createComponent("Named", 7);
    IUnknown* const b = createComponent("Named", 7);
    EXPECT_NE(a, b);
    // The integer reaches the creator as a pointer with the value 7, which must never be
    // dereferenced.
    EXPECT_EQ(reinterpret_cast<void const*>(7), g_lastArgument);
    a->release();
    b->release();
    EXPECT_EQ(destroyed + 6, CountedObject::destroyed());
}

namespace {

IUnknown* makeForLibrary() { return new CountedObject(42); }

// Writes a function's address as hexadecimal text so that it can travel in the address field of a
// ServerInfo. The longest 64-bit value takes 16 digits and a terminator, well within 32 bytes.
std::string addressText(IUnknown* (*make)())
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(make)));
    return text;
}

}  // namespace

TEST(NamedComponent, ComponentLibrariesAreFoundBesideTheLibrary)
{
    LogLines log(2);
    std::string const address = addressText(&makeForLibrary);
    ServerInfo const info = description(address.c_str(), 1);

    IUnknown* const object = createComponent("KlgTestComponent", &info);
    ASSERT_NE(nullptr, object);
    // Tag 42 is set by makeForLibrary alone, as other objects here keep tag 0, so the library did
    // call back through the address text.
    EXPECT_EQ(42, dynamic_cast<CountedObject*>(object)->tag());
    EXPECT_EQ(object, createComponent("KlgTestComponent", &info));
    object->release();
    object->release();

    // 27 characters: "<name>.dll" just fits, the export name is cut to
    // "createKlgLongComponentNameAbcde".
    IUnknown* const longNamed = createComponent("KlgLongComponentNameAbcdefg", &info);
    ASSERT_NE(nullptr, longNamed);
    longNamed->release();
    EXPECT_TRUE(log.lines().empty());

    // No library: no object and no message. A name that is a path never
    // leaves the library's folder.
    EXPECT_EQ(nullptr, createComponent("KlgNoSuchComponent", &info));
    EXPECT_EQ(nullptr, getDynamicCreator("../bin/KlgTestComponent"));
    EXPECT_EQ(nullptr, getDynamicCreator("..\\bin\\KlgTestComponent"));
    EXPECT_TRUE(log.lines().empty());
    // The plain name is found, so the two refusals above are due to the path in the name and not
    // to a missing library.
    EXPECT_NE(nullptr, getDynamicCreator("KlgTestComponent"));

    // A library without the creator export is named in an error line.
    EXPECT_EQ(nullptr, createComponent("KlgNoCreator", &info));
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_NE(std::string::npos,
              log.lines()[0].find("|error getDynamicCreator get proc 'createKlgNoCreatorObject' failed!"));
}

// Component names make file names: the current folder is never searched.
TEST(NamedComponent, CurrentFolderIsNotSearched)
{
    std::filesystem::path const before = std::filesystem::current_path();
    std::filesystem::current_path(KLGENAPI_TEST_CWD);
    // The file must be there, or a null result would prove nothing about the search.
    ASSERT_TRUE(std::filesystem::exists("KlgCwdOnly.dll"));
    std::string const address = addressText(&makeForLibrary);
    ServerInfo const info = description(address.c_str(), 1);
    IUnknown* const object = createComponent("KlgCwdOnly", &info);
    // The current folder belongs to the whole process, so it is put back before the result is
    // judged.
    std::filesystem::current_path(before);
    EXPECT_EQ(nullptr, object);
    if (object)
        object->release();
}
