/*
 * Exposes a camera's user set control as a C record. GENIVOZ_createUserSetControl has createRecord
 * build the record, with fill setting its function slots. Each slot then turns the record back
 * into its control object through controlOf and forwards the call.
 */
#include "klsdk/CAPI/RecordScheme.h"

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

// The control object behind a record, held for the length of one call; an
// empty pointer after logging when there is none.
Memory::TSharedPtr<IUserSetControl> controlOf(GENIVOZ_UserSetControl* thiz, char const* function, int line)
{
    // This test must come before priv is read, since a null or released record is refused here.
    if (!liveRecord(thiz, function, __FILE__, line))
        return Memory::TSharedPtr<IUserSetControl>();
    RecordBody<IUserSetControl>* body = static_cast<RecordBody<IUserSetControl>*>(thiz->priv);
    if (!body || !body->object) {
        refuseCall(kErrDeadObject, __FILE__, function, line, "input param is invalid. thiz has no object.");
        return Memory::TSharedPtr<IUserSetControl>();
    }
    // The shared pointer is copied, so the control object outlives the call even if the record
    // lets go of it meanwhile.
    return body->object;
}

// The control object logs its own refusals.
std::int32_t restoreDefault(GENIVOZ_UserSetControl* thiz)
{
    Memory::TSharedPtr<IUserSetControl> control = controlOf(thiz, __func__, __LINE__);
    // An empty pointer gives false without calling the object, so a refused record and a failed
    // restore reach outcome() the same way.
    return outcome(control && control->restoreDefault());
}

std::int32_t setCurrentUserSet(GENIVOZ_UserSetControl* thiz, std::uint32_t userSet)
{
    Memory::TSharedPtr<IUserSetControl> control = controlOf(thiz, __func__, __LINE__);
    // The number is cast without a range check here; whether it is accepted is told by the control
    // object's answer.
    return outcome(control && control->setCurrentUserSet(static_cast<EConfigSet>(userSet)));
}

std::int32_t saveUserSet(GENIVOZ_UserSetControl* thiz, std::uint32_t userSet)
{
    Memory::TSharedPtr<IUserSetControl> control = controlOf(thiz, __func__, __LINE__);
    return outcome(control && control->saveUserSet(static_cast<EConfigSet>(userSet)));
}

std::uint32_t getCurrentUserSet(GENIVOZ_UserSetControl* thiz)
{
    Memory::TSharedPtr<IUserSetControl> control = controlOf(thiz, __func__, __LINE__);
    // The return type is unsigned and carries the set itself, so failure is told by userSetInvalid
    // instead of the -1 of the other slots.
    return control ? succeed(static_cast<std::uint32_t>(control->getCurrentUserSet()))
                   : static_cast<std::uint32_t>(userSetInvalid);
}

std::int32_t isAvailable(GENIVOZ_UserSetControl* thiz)
{
    Memory::TSharedPtr<IUserSetControl> control = controlOf(thiz, __func__, __LINE__);
    // A plain 0 or -1 without outcome(), so an unavailable control is an answer and not logged
    // here.
    return control && control->isAvailable() ? 0 : -1;
}

void fill(GENIVOZ_UserSetControl* record)
{
    record->restoreDefault = &restoreDefault;
    record->setCurrentUserSet = &setCurrentUserSet;
    record->saveUserSet = &saveUserSet;
    record->getCurrentUserSet = &getCurrentUserSet;
    record->isAvailable = &isAvailable;
}

}  // namespace

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane

using namespace Corvane::GenIVoz;

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createUserSetControl(GENIVOZ_UserSetControlArg const* pArg,
                                                                 GENIVOZ_UserSetControl** ppUserSetControl)
{
    static Flat::CreatorMessages const messages = {"input param is invalid.", "input param is invalid.",
                                                   "alloc memory fail."};
    // The file, function and line are taken here because inside createRecord, or in the lambda,
    // they would no longer name this entry point.
    return Flat::createRecord<IUserSetControl>(
        pArg, ppUserSetControl, messages, &Flat::fill,
        [](CSystem& system, Corvane::Memory::TSharedPtr<ICamera> const& camera) {
            return system.createUserSetControl(camera);
        },
        __FILE__, __func__, __LINE__);
}
