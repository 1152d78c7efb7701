#pragma once

#include <string>

// One camera feature as the application sees it: GenApi's node for the
// descriptive facts, the library's own value object for every value.

#include "klgenapi/GenInterfaces.h"

namespace GenApi {
struct INode;
}

namespace KLGenApi {

class CGenDevice;
struct SParamInternel;

class CGenParameter : public IGenParameter {
public:
    CGenParameter();
    CGenParameter(GenApi::INode* node, CGenDevice* device);
    CGenParameter(const CGenParameter& other);
    CGenParameter& operator=(const CGenParameter& other);
    ~CGenParameter() override;

    bool isValid() override;
    EFeatureType getType() override;
    CGenString getName() override;
    EFeatureNameSpace getNameSpace() override;
    CGenString getToolTip() override;
    CGenString getDisplayName() override;
    CGenString getDescription() override;
    EFeatureVisibility getVisibility() override;
    bool isReadable() override;
    bool isWriteable() override;
    bool isStreamable() override;
    bool isAvailable() override;
    ECacheMode getCachingMode() override;
    bool getSelectorsName(CGenVector<CGenString>& names) override;
    ERepresent getRepresentation() override;
    bool getParent(CGenVector<IGenParameter*>& parents) override;
    bool getChildren(CGenVector<IGenParameter*>& children) override;
    bool getBoolValue(bool& value) override;
    bool setBoolValue(bool value) override;
    bool getIntValue(int64& value) override;
    bool setIntValue(int64 value) override;
    bool getIntIncrement(int64& increment) override;
    bool getIntMaxMin(int64& max, int64& min) override;
    bool isUnsigned(bool& isUnsigned) override;
    bool getFloatValue(double& value) override;
    bool setFloatValue(double value) override;
    bool getFloatMaxMin(double& max, double& min) override;
    bool getUnit(CGenString& unit) override;
    bool getEnumValue(uint64& value) override;
    bool setEnumValue(uint64 value) override;
    bool setEnumValueBySymbol(const CGenString& symbol) override;
    bool getEnumEntry(CGenVector<SEnumEntry>& entries) override;
    bool getStringValue(CGenString& value) override;
    bool setStringValue(const CGenString& value) override;
    bool getMaxStringLen(uint32& length) override;
    bool execute() override;
    bool getRegBuffer(uint8* buffer, int64 length) override;
    bool getRegLength(int64& length) override;
    bool setRegBuffer(const uint8* buffer, int64 length) override;
    bool getValueAsString(CGenString& text) override;
    // The visible features that a write to this one can change, itself
    // included, appended to names.
    virtual bool getReferenceParameter(CGenVector<CGenString>* names);

    // The device let go of its description: every later call is refused,
    // naming the feature, and the object stays until the device goes.
    void detach();
    void refuseDetached(char const* call) const;
    // Hands the features a write may have changed to the device's queue.
    bool notifyWritten();

private:
    void build(GenApi::INode* node, CGenDevice* device);
    void release();

    SParamInternel* m_pParamInternel;
    std::string m_name;
};

}  // namespace KLGenApi
