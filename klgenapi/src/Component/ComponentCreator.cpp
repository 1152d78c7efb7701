/*
 * Keeps one process-wide map from component name to its creator function, the library that can
 * supply such a function, and the objects recorded for reuse. createComponent with a description
 * first offers a recorded object made for an equal description, then uses a registered creator,
 * then an export of a library named after the component. Objects recorded this way are named and
 * marked registered through UnknownInternal, and destroyComponent uses both marks to drop the
 * record before the object goes. One mutex guards the map and is not held while a creator or
 * destroy runs.
 */
#include "klgenapi/Component/ComponentLibrary.h"
#include "klgenapi/Component/GenComponent.h"
#include "klgenapi/Component/UnknownInternal.h"

#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>

namespace Corvane {
namespace Component {

namespace {

std::string textOf(char const* text) { return text ? text : ""; }

// What a named component was made for: the connection description's first
// four fields and its first flag, or no description.
struct InstanceRecord {
    IUnknown* object;
    bool described;
    std::string address;
    int port;
    std::string userName;
    std::string password;
    bool secure;

    // A null description matches just the records made without one, so it differs from a
    // description whose fields are all blank. Within a description, a null text counts the same as
    // an empty text.
    bool madeFor(ServerInfo const* description) const
    {
        if (!description)
            return !described;
        return described && address == textOf(description->address) && port == description->port &&
               userName == textOf(description->userName) && password == textOf(description->password) &&
               secure == description->secure;
    }
};

// An entry may exist without a creator, because a library lookup or a recorded instance adds one
// too. Code must therefore test creator and not just whether the name is in the map.
struct CreatorEntry {
    ComponentCreator creator = nullptr;
    std::list<InstanceRecord> instances;
    void* module = nullptr;
};

typedef std::map<std::string, CreatorEntry> ComponentMap;

struct Creators {
    Vedov::CMutex mutex;
    ComponentMap s_componentMap;
};

Creators& creators()
{
    // Never deleted, so a component released during static destruction still finds the mutex and
    // the map.
    static Creators* const instance = new Creators;
    return *instance;
}

bool const g_creatorsBuilt = (creators(), true);

// Library and export names are formatted as the component's original
// 32-byte buffers held them: at most 31 characters.
void formatName(char (&buffer)[32], char const* format, char const* name)
{
    std::memset(buffer, 0, sizeof buffer);
    // snprintf cuts what does not fit and still ends the text. "create%sObject" has 12 fixed
    // characters, which leaves 19 for the name, while "%s.dll" leaves 27.
    std::snprintf(buffer, sizeof buffer, format, name);
}

// Called with the creator mutex held.
ComponentCreator dynamicCreator(char const* name)
{
    char fileName[32];
    formatName(fileName, "%s.dll", name);
    // Indexing adds an entry for an unknown name. If the open below fails, module stays null and
    // the next call tries again.
    CreatorEntry& entry = creators().s_componentMap[name];
    if (!entry.module) {
        // The handle stays in the entry and is not closed here, because creators found in the
        // library point into its code.
        entry.module = Detail::openComponentLibrary(fileName);
        if (!entry.module)
            return nullptr;
    }
    char exportName[32];
    formatName(exportName, "create%sObject", name);
    // The export is not stored as the entry's creator, so a name without a registered creator
    // repeats this search on each creation, though not the load.
    void* const found = Detail::findComponentExport(entry.module, exportName);
    if (!found)
        Vedov::logError("getDynamicCreator get proc '%s' failed!\n", exportName);
    return reinterpret_cast<ComponentCreator>(found);
}

}  // namespace

bool registerComponentCreator(char const* name, ComponentCreator creator)
{
    Creators& all = creators();
    Vedov::CMutexGuard guard(all.mutex);
    auto const found = all.s_componentMap.find(name);
    if (found != all.s_componentMap.end()) {
        // The newest registration wins and still counts as success. Recorded instances stay, so a
        // matching description keeps returning the object the earlier creator made.
        found->second.creator = creator;
        Vedov::logWarn("registerComponentCreator creator for '%s' already exist!\n", name);
        return true;
    }
    all.s_componentMap[name].creator = creator;
    return true;
}

ComponentCreator getDynamicCreator(char const* name)
{
    // Goes straight to the library and passes over a creator registered under the name.
    Vedov::CMutexGuard guard(creators().mutex);
    return dynamicCreator(name);
}

IUnknown* createComponent(char const* name, ServerInfo const* description)
{
    Creators& all = creators();
    // Entered and left by hand because the mutex has to be dropped in the middle of the function.
    // Each return before that point must leave it first.
    all.mutex.enter();
    ComponentCreator creator = nullptr;
    auto const found = all.s_componentMap.find(name);
    if (found != all.s_componentMap.end()) {
        for (InstanceRecord const& record : found->second.instances) {
            if (record.madeFor(description)) {
                IUnknown* const object = record.object;
                // The caller gets a reference of its own, taken while the mutex is still held.
                object->addRef();
                all.mutex.leave();
                return object;
            }
        }
        creator = found->second.creator;
    }
    if (!creator)
        creator = dynamicCreator(name);
    if (!creator) {
        all.mutex.leave();
        return nullptr;
    }
    // A creator may itself create components.
    all.mutex.leave();
    IUnknown* const object = creator(description);
    all.mutex.enter();
    if (object) {
        // The record holds copies of the texts, so later matching does not depend on how long the
        // caller's description lives. Without a description, described is false and the other
        // fields are not compared.
        InstanceRecord record{object, description != nullptr, "", 0, "", "", false};
        if (description) {
            record.address = textOf(description->address);
            record.port = description->port;
            record.userName = textOf(description->userName);
            record.password = textOf(description->password);
            record.secure = description->secure;
        }
        all.s_componentMap[name].instances.push_back(record);
        Detail::UnknownInternal& internal = Detail::UnknownInternal::of(object);
        // The non-empty name sends the last release to destroyComponent, and registered tells that
        // function there is a record to erase. The two must be set together with the record.
        internal.registered = 1;
        internal.name = name;
    }
    all.mutex.leave();
    return object;
}

IUnknown* createComponent(char const* name, int argument)
{
    Creators& all = creators();
    ComponentCreator creator = nullptr;
    {
        Vedov::CMutexGuard guard(all.mutex);
        auto const found = all.s_componentMap.find(name);
        if (found != all.s_componentMap.end())
            creator = found->second.creator;
        if (!creator)
            creator = dynamicCreator(name);
    }
    if (!creator)
        return nullptr;
    // The number itself travels in the pointer argument, so 3 arrives as the pointer value 3 and
    // must not be dereferenced. This form neither searches nor adds instance records, so each call
    // runs the creator.
    IUnknown* const object = creator(reinterpret_cast<void const*>(static_cast<std::intptr_t>(argument)));
    if (object) {
        // Named, so that it is never handed out again.
        Vedov::CMutexGuard guard(all.mutex);
        Detail::UnknownInternal::of(object).name = name;
    }
    return object;
}

bool destroyComponent(IUnknown* object, char const* name, bool registered)
{
    Creators& all = creators();
    all.mutex.enter();
    if (registered) {
        // With registered true, both the name and the object's record must exist, and the erase
        // below relies on it.
        auto const pi = all.s_componentMap.find(name);
        VEDOV_ASSERT(pi != all.s_componentMap.end());
        auto& instances = (*pi).second.instances;
        auto pj = instances.begin();
        for (; pj != instances.end(); ++pj) {
            if (pj->object == object)
                break;
        }
        VEDOV_ASSERT(pj != (*pi).second.instances.end());
        instances.erase(pj);
    }
    all.mutex.leave();
    // The record is already erased, so no lookup can return the object from here on. The mutex is
    // left first so that a destroy which releases other components can enter it again.
    object->destroy();
    return true;
}

}  // namespace Component
}  // namespace Corvane
