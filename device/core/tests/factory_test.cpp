// The device factory: which type ids make which devices, and which models
// still have no class.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "MirelFactory.h"
#include "MirelModels.h"
#include "MirelSata.h"

namespace {

TEST(MirelFactory, IdsOutsideTheTableGiveNull)
{
    // Negative ids must be refused as well, not used as a table index.
    for (int id : {116, -1, 1000, -116})
        EXPECT_EQ(CreateMirelDevice(id), nullptr) << id;
}

TEST(MirelFactory, SataModels)
{
    // Id 2 is left out because it has no class; ModelsStillMissing expects null for it.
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
        // A second call has to return the same object, as settings made through one pointer must
        // be seen through the other.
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
    // A model that gains a class must be added here, or the comparison fails. Ids 1 and 3 to 8 are
    // never put in the expected list, since SataModels covers them.
    const std::set<int> present = {9, 10, 13, 14, 24, 26, 28, 31, 36, 38, 46, 73, 87, 88};
    std::vector<int> expected = {0, 2};
    for (int id = 9; id < kMirelModelCount; ++id)
        if (!present.count(id))
            expected.push_back(id);
    // The USB 2 models with 16-bit sensor registers.
    for (int id : {32, 43, 51, 70})
        expected.erase(std::remove(expected.begin(), expected.end(), id), expected.end());
    EXPECT_EQ(missing, expected);
    std::string list;
    for (int id : missing)
        list += std::to_string(id) + " ";
    std::printf("type ids without a device class: %s\n", list.c_str());
}

}  // namespace
