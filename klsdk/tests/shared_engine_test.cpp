// The descriptions both SDKs must read alike, through this SDK's value objects.
#include "engine_cases.h"
#include "engine_fixtures.h"

#include <gtest/gtest.h>

using namespace EngineTest;

TEST(SharedEngine, ReadsTheTableAsTheOtherSdkDoes)
{
    Description const d = Description::fromNodes(EngineCases::nodes());
    Camera c;
    for (EngineCases::Case const& expected : EngineCases::cases()) {
        Corvane::GenIVoz::IGenValue* value = c.value(d, expected.name.c_str());
        ASSERT_NE(value, nullptr) << expected.name;
        if (expected.isFloat) {
            double v = 0.0;
            EXPECT_EQ(value->getFloatValue(&v), !expected.refused) << expected.name;
            if (!expected.refused) {
                EXPECT_DOUBLE_EQ(v, expected.real) << expected.name;
            }
        } else {
            Corvane::GenIVoz::int64 v = 0;
            EXPECT_EQ(value->getIntValue(&v), !expected.refused) << expected.name;
            if (!expected.refused) {
                EXPECT_EQ(v, expected.integer) << expected.name;
            }
        }
    }
}

TEST(SharedEngine, RefusesAsTheOtherSdkDoes)
{
    Description const d = Description::fromNodes(EngineCases::nodes());
    Camera c;
    for (EngineCases::Refusal const& expected : EngineCases::refusals()) {
        Corvane::GenIVoz::IGenValue* value = c.value(d, expected.feature.c_str());
        ASSERT_NE(value, nullptr) << expected.feature;
        Corvane::Vedov::setLastError(0);
        bool done = true;
        std::string text;
        Corvane::GenIVoz::int64 integer = 0;
        if (expected.call == "setFloatValue")
            done = value->setFloatValue(1.5);
        else if (expected.call == "getIntValue")
            done = value->getIntValue(&integer);
        else if (expected.call == "getStringValue")
            done = value->getStringValue(&text);
        else if (expected.call == "setStringValue")
            done = value->setStringValue("x");
        else
            FAIL() << expected.call;
        std::string const where = expected.call + " " + expected.feature;
        EXPECT_FALSE(done) << where;
        EXPECT_EQ(static_cast<unsigned>(Corvane::Vedov::getLastError()), expected.code) << where;
        EXPECT_EQ(Corvane::Vedov::getErrMsg(expected.code), expected.text) << where;
    }
}

TEST(SharedEngine, KeepsWrittenValuesAsTheOtherSdkDoes)
{
    Description const d = Description::fromNodes(EngineCases::nodes());
    Camera c;
    for (EngineCases::Write const& w : EngineCases::writes()) {
        Corvane::GenIVoz::IGenValue* value = c.value(d, w.name.c_str());
        ASSERT_NE(value, nullptr) << w.name;
        if (w.isFloat) {
            double v = 0.0;
            ASSERT_TRUE(value->setFloatValue(w.real)) << w.name;
            ASSERT_TRUE(value->getFloatValue(&v)) << w.name;
            EXPECT_EQ(v, w.real) << w.name;
        } else {
            Corvane::GenIVoz::int64 v = 0;
            ASSERT_TRUE(value->setIntValue(w.integer)) << w.name;
            ASSERT_TRUE(value->getIntValue(&v)) << w.name;
            EXPECT_EQ(v, w.integer) << w.name;
        }
    }
}
