// The descriptions both SDKs must read alike, through this SDK's value objects.
#include "engine_cases.h"
#include "value_fixtures.h"

#include <gtest/gtest.h>

using namespace ValueTest;

TEST(SharedEngine, ReadsTheTableAsTheOtherSdkDoes)
{
    Description const d(EngineCases::nodes());
    Camera c;
    for (EngineCases::Case const& expected : EngineCases::cases()) {
        KLGenApi::IGenValue* value = c.value(d, expected.name.c_str());
        ASSERT_NE(value, nullptr) << expected.name;
        if (expected.isFloat) {
            double v = 0.0;
            EXPECT_EQ(value->getFloatValue(v), !expected.refused) << expected.name;
            if (!expected.refused) {
                EXPECT_DOUBLE_EQ(v, expected.real) << expected.name;
            }
        } else {
            KLGenApi::int64 v = 0;
            EXPECT_EQ(value->getIntValue(v), !expected.refused) << expected.name;
            if (!expected.refused) {
                EXPECT_EQ(v, expected.integer) << expected.name;
            }
        }
    }
}
