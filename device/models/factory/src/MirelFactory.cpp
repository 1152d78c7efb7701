/*
 * Answers questions about a camera type id by looking up its row in g_mirelModelTable: it makes
 * the device, gives the name or gives the traits. These three calls share one range check in Row,
 * so an id is refused the same way everywhere and a refused id never indexes the table. The
 * product id lookup goes the other way, from text to type id, by walking the rows. Nothing here
 * keeps state; the table and g_mirelBuiltModelCount are both constant.
 */
#include "device/models/factory/MirelFactory.h"

#include <cwchar>

#include "device/models/factory/MirelModelTable.h"

namespace {

// The returned pointer refers to the constant table itself, so nobody frees it. Callers must test
// for null before using a field.
const MirelModelRow* Row(int typeId)
{
    // The casts fold the negative check into the upper one: -1 becomes the largest unsigned value
    // and fails. Both limits are needed. The table size keeps the index in bounds whatever count a
    // program links in, and the built count hides later models: with a count of 99, id 98 passes
    // and id 99 gives null although its row exists.
    if (static_cast<unsigned>(typeId) >= static_cast<unsigned>(kMirelModelCount) ||
        static_cast<unsigned>(typeId) >= static_cast<unsigned>(g_mirelBuiltModelCount))
        return nullptr;
    // Indexing by id works only because row t holds camera type t; a row out of place would give
    // its neighbour's device and name.
    return &g_mirelModelTable[typeId];
}

}  // namespace

CMirelDevice* CreateMirelDevice(int typeId)
{
    const MirelModelRow* row = Row(typeId);
    // Null can also come from create() itself, when memory for the device runs out, so a null
    // result does not prove that the id is unknown. Each successful call makes a new device.
    return row ? row->create() : nullptr;
}

const wchar_t* GetDeviceModelName(int typeId)
{
    const MirelModelRow* row = Row(typeId);
    // The name is a string literal held by the row, so it stays valid for the whole run and must
    // not be freed.
    return row ? row->name : nullptr;
}

unsigned GetMirelModelTraits(int typeId)
{
    const MirelModelRow* row = Row(typeId);
    // A result of 0 does not tell a model without traits from an id that is not offered.
    return row ? row->traits : 0;
}

// This search does not go through Row, so it covers the whole table whatever
// g_mirelBuiltModelCount says. An id found here can therefore still get null from
// CreateMirelDevice in a program that offers fewer models.
int FindMirelProductIdType(const wchar_t* productId)
{
    if (!productId)
        return -1;
    for (const MirelModelRow& row : g_mirelModelTable) {
        // Rows of cameras without a product id hold null, which wcscmp must not be given, so that
        // test comes first. Type 52 is such a row: L"0034" is 52 in hexadecimal, yet it matches
        // nothing and the result is -1. Product ids differ from row to row, so the first match is
        // the only one.
        if (row.productId && std::wcscmp(row.productId, productId) == 0)
            return row.cameraType;
    }
    return -1;
}
