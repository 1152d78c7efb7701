#pragma once

// The parameter layer both SDKs put over their value objects: a write
// checked against the description's bounds and announced once done, the
// reset command that counts as done whatever the camera answers, a value as
// text, and the features a node's relations name. Each SDK hands over its
// value object as a ParameterValue and keeps its own classes, codes and its
// texts' style.

#include "GenApi/Interfaces.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace FeatureCore {

// One feature's value object as the parameter layer reaches it. The reads
// and writes fail as the SDK's value object does, with its own error.
class ParameterValue {
public:
    virtual bool readInt(std::int64_t& value) = 0;
    virtual bool writeInt(std::int64_t value) = 0;
    virtual bool readIntBounds(std::int64_t& maximum, std::int64_t& minimum) = 0;
    virtual bool readFloat(double& value) = 0;
    virtual bool writeFloat(double value) = 0;
    virtual bool readFloatBounds(double& maximum, double& minimum) = 0;
    virtual bool readBool(bool& value) = 0;
    virtual bool readSymbol(std::string& symbol) = 0;
    virtual bool readString(std::string& text) = 0;
    virtual bool run() = 0;
    // A write or command went through: the SDK announces the features it
    // may have changed.
    virtual void written() = 0;
    // A call refused: the SDK records text (no line break) with its code
    // for a value or kind the feature does not take.
    virtual void refuse(std::string const& text) = 0;
    // The caller's last error, kept across a query that is no failure of
    // the caller's.
    virtual int lastError() = 0;
    virtual void restoreLastError(int code) = 0;

protected:
    ~ParameterValue() = default;
};

// How an SDK shows a float and a boolean as text.
struct TextStyle {
    int decimals;
    char const* trueText;
    char const* falseText;
};

// A value beyond the bounds the description gives would reach the camera
// cut to its register; it is refused before anything is written. Without
// bounds the write goes on. Announced when done.
bool setInt(ParameterValue& value, std::string const& feature, std::int64_t v);
bool setFloat(ParameterValue& value, std::string const& feature, double v);
// A write of another kind: announced when done.
bool announced(ParameterValue& value, bool done);
// A camera that resets may never acknowledge the command.
bool execute(ParameterValue& value, std::string const& feature);

// The value as text, by the feature's kind (its node kind or family), whole
// however long; a read that fails leaves text alone and answers false, and
// a kind without text form empties text and is refused.
bool valueText(ParameterValue& value, std::string const& feature, std::uint32_t kind, TextStyle const& style,
               std::string& text);

// The names of the features that select node, in the description's order.
std::vector<std::string> selectingFeatures(GenApi::INode* node);
// The names of node's parents, in the description's order.
std::vector<std::string> parentNames(GenApi::INode* node);
// The names of the features below a category, each once, in byte order.
std::vector<std::string> childFeatures(GenApi::INode* node);
// The names of the visible features among nodes, in the set's order.
std::vector<std::string> visibleFeatures(std::set<GenApi::INode*> const& nodes);

}  // namespace FeatureCore
