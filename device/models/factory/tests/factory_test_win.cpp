// The model table and the factory over it: which type ids make which
// devices on which bus, their names, and which models still have no class.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/core/MirelDeviceUSB.h"
#include "device/core/MirelDeviceUSB3R5.h"
#include "device/core/MirelDiskUSB3.h"
#include "device/models/factory/MirelFactory.h"
#include "device/models/factory/MirelModelTable.h"
#include "device/core/MirelModels.h"
#include "device/core/MirelSata.h"

namespace {

TEST(MirelFactory, IdsOutsideTheTableGiveNull)
{
    for (int id : {116, -1, 1000, -116})
        EXPECT_EQ(CreateMirelDevice(id), nullptr) << id;
}

TEST(MirelFactory, SataModels)
{
    for (int id : {1, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(id);
        CMirelDevice* device = CreateMirelDevice(id);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetCameraType(), id);
        EXPECT_EQ(device->IsSataCamera(), 1);
        EXPECT_EQ(device->GetMaxCameraNum(), 26);
        EXPECT_EQ(device->GetStatus(), 4);
        CMirelDeviceProperty* property = device->GetProperty();
        EXPECT_NE(dynamic_cast<CMirelDevicePropertyImplSATA*>(property), nullptr);
        EXPECT_EQ(device->GetProperty(), property);
        ReleaseDevice(device);
    }
}

// The models whose classes come with the per-model drivers.
TEST(MirelFactory, ModelsStillMissing)
{
    std::vector<int> missing;
    for (int id = 0; id < kMirelModelCount; ++id) {
        CMirelDevice* device = CreateMirelDevice(id);
        if (!device) {
            missing.push_back(id);
            continue;
        }
        EXPECT_EQ(device->GetCameraType(), id);
        EXPECT_EQ(device->GetStatus(), 4);
        ReleaseDevice(device);
    }
    const std::set<int> present = {9, 10, 13, 14, 24, 26, 28, 31, 36, 38, 46, 73, 87, 88};
    std::vector<int> expected = {0, 2};
    for (int id = 9; id < kMirelModelCount; ++id)
        if (!present.count(id))
            expected.push_back(id);
    for (int id : {11, 12, 20, 25, 27, 29, 33})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    // The disk-protocol USB 3 models but the two-drive one.
    for (int disk : {44, 45, 47, 49, 50, 52, 53, 54, 55, 58, 60, 62, 75, 76, 78, 79, 80, 81, 83})
        expected.erase(std::remove(expected.begin(), expected.end(), disk), expected.end());
    for (int lyr : {63, 99, 113, 114, 115})
        expected.erase(std::remove(expected.begin(), expected.end(), lyr), expected.end());
    for (int fx3 : {89, 90, 91, 96, 97, 98, 100, 103, 110, 111})
        expected.erase(std::remove(expected.begin(), expected.end(), fx3), expected.end());
    // The USB 2 models with 16-bit sensor registers.
    for (int id : {32, 43, 51, 70})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    // The FX3 CCD models.
    for (int id : {92, 93, 94, 95, 101, 102, 104, 105, 106, 107, 108})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    // The USB 2 camera-on-chip models: byte and paged sensor registers.
    for (int id : {15, 16, 17, 48})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    // The LYR models with 16-bit sensor words and with sensor-side binning.
    for (int lyr : {59, 65, 67, 68, 69, 71, 82, 86})
        expected.erase(std::remove(expected.begin(), expected.end(), lyr), expected.end());
    // The USB 2 CCD models with a serial or wide timing generator.
    for (int id : {18, 19, 21, 22, 23, 37, 40, 41, 56, 57, 74})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    // The LYR models behind a timing generator or with FPGA-held registers.
    for (int id : {64, 66, 72, 77, 84, 85, 109, 112})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    // The SATA grabber models and the two-drive disk model.
    for (int id : {0, 2, 35, 39, 61})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    // The USB 2 two-mode, colour-stream and video converter models.
    for (int id : {30, 34, 42})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    EXPECT_EQ(missing, expected);
    std::string list;
    for (int id : missing)
        list += std::to_string(id) + " ";
    std::printf("type ids without a device class: %s\n", list.c_str());
}

}  // namespace

namespace {

// Each row describes its own type id, and the device it makes sits on the
// row's bus; only USB-board cameras have a product id, their type id in hex.
TEST(MirelModelTable, RowsMatchTheDevicesTheyMake)
{
    std::set<std::wstring> seen;
    for (int t = 0; t < kMirelModelCount; ++t) {
        const MirelModelRow& row = g_mirelModelTable[t];
        SCOPED_TRACE(t);
        EXPECT_EQ(row.cameraType, t);
        CMirelDevice* device = row.create();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetCameraType(), t);
        bool onBus = false;
        switch (row.bus) {
        case MirelBus::Sata: onBus = dynamic_cast<CMirelDeviceImplSATA*>(device) != nullptr; break;
        case MirelBus::DiskUsb3: onBus = dynamic_cast<CMirelDeviceImplUSB3*>(device) != nullptr; break;
        case MirelBus::Fx3: onBus = dynamic_cast<CMirelDeviceImplUSB3R5*>(device) != nullptr; break;
        case MirelBus::Lyr: onBus = dynamic_cast<CMirelDeviceImplLYR*>(device) != nullptr; break;
        case MirelBus::Usb2: onBus = dynamic_cast<CMirelDeviceImplUSB*>(device) != nullptr; break;
        }
        EXPECT_TRUE(onBus);
        ReleaseDevice(device);
        if (!row.productId)
            continue;
        EXPECT_TRUE(row.bus == MirelBus::Usb2 || row.bus == MirelBus::Lyr || row.bus == MirelBus::Fx3);
        wchar_t expected[8];
        std::swprintf(expected, 8, L"%04x", t);
        EXPECT_STREQ(row.productId, expected);
        EXPECT_TRUE(seen.insert(row.productId).second);
        EXPECT_EQ(FindMirelProductIdType(row.productId), t);
    }
    EXPECT_EQ(seen.size(), 82u);
}

TEST(MirelModelTable, ModelNames)
{
    struct Case {
        int type;
        const wchar_t* name;
    };
    const Case cases[] = {
        {0, L"SATA Q000"},    {9, L"USB Q009"},      {39, L"SATA Q039"},    {44, L"USB-3 Q044"},  {59, L"Mirel Q059"},
        {61, L"Cmosis Q061"}, {68, L"USB LYR Q068"}, {70, L"Mirel Q070"},   {73, L"USB Q073"},    {88, L"USB Q088"},
        {93, L"Mirel Q093"},  {95, L"Mirel Q093"},   {96, L"USB3 R5 Q096"}, {115, L"Mirel Q115"},
    };
    for (const Case& c : cases) {
        const wchar_t* name = GetDeviceModelName(c.type);
        ASSERT_NE(name, nullptr) << c.type;
        EXPECT_EQ(std::wstring(name), std::wstring(c.name)) << c.type;
    }
    EXPECT_EQ(GetDeviceModelName(116), nullptr);
    EXPECT_EQ(GetDeviceModelName(-1), nullptr);
    // Every other row names its own code.
    for (int t = 0; t < kMirelModelCount; ++t) {
        if (t == 95)
            continue;
        wchar_t code[8];
        std::swprintf(code, 8, L"Q%03d", t);
        EXPECT_NE(std::wcsstr(GetDeviceModelName(t), code), nullptr) << t;
    }
}

TEST(MirelModelTable, ProductIdLookupIsExact)
{
    struct Case {
        const wchar_t* id;
        int type;
    };
    const Case cases[] = {
        {L"0012", 18},  {L"000e", 14}, {L"0057", 87}, {L"003b", 59},
        {L"0059", 89},  {L"000E", -1},  // the table holds lower case only
        {L"0012 ", -1}, {L"012", -1},  {L"0034", -1}, {L"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMirelProductIdType(c.id), c.type) << std::wstring(c.id).c_str();
    EXPECT_EQ(FindMirelProductIdType(nullptr), -1);
}

// The few models the program treats differently say so in their rows; every
// other model, and an id outside the table, has no trait.
TEST(MirelModelTable, TraitsOfTheModels)
{
    const std::map<int, unsigned> traits = {
        {14, kMirelTraitModelQ014},          {16, kMirelTraitByteRegisterWrites}, {17, kMirelTraitByteRegisterWrites},
        {30, kMirelTraitByteRegisterWrites}, {57, kMirelTraitSettingsAfterPlay},
    };
    for (int id = 0; id < kMirelModelCount; ++id) {
        const auto it = traits.find(id);
        EXPECT_EQ(GetMirelModelTraits(id), it != traits.end() ? it->second : 0u) << id;
    }
    for (int id : {-1, static_cast<int>(kMirelModelCount), 1000})
        EXPECT_EQ(GetMirelModelTraits(id), 0u) << id;
}

}  // namespace
