#pragma once

// The arithmetic of description formulas (SwissKnife, Converter and their
// integer forms), one evaluator for both SDKs. Values are typed: a signed
// 64-bit integer, kept exactly from literal and variable to result, or a
// double; operators keep integer arithmetic where both operands are
// integers.
//
// A formula is made from its text, its variables bound, the text parsed
// once (at the first evaluation) and evaluated as often as needed. Every
// failure evaluates to 0; state() tells a failure from a true 0.
//
// Bounds: at most 1000 tokens, names of at most 63 characters, at most 128
// values at once on the stack. A formula is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace FeatureCore {

enum EFormulaState {
    formulaOk = 0,
    formulaNotParsed = 1,
    formulaEmpty = 2,         // no text, or a text without tokens
    formulaUnbalanced = 3,    // parentheses, or a comma outside them
    formulaBadCharacter = 4,  // a character that starts no token
    formulaBadToken = 5,
    formulaTooLong = 6,  // more than kMaxFormulaTokens tokens, or a name longer than kMaxFormulaName
    formulaMissingOperand = 7,
    formulaLeftOver = 8,  // not exactly one value at the end
    formulaDivideByZero = 9,
    formulaStackFull = 10,  // more than kMaxFormulaStack values at once
};

std::size_t const kMaxFormulaTokens = 1000;
std::size_t const kMaxFormulaName = 63;
std::size_t const kMaxFormulaStack = 128;

class Formula {
public:
    // A null text is an empty formula.
    explicit Formula(char const* text);

    // A null name does nothing; a name no formula can hold is dropped.
    void setInt(char const* name, std::int64_t value);
    void setDouble(char const* name, double value);

    // The value, converted: an integer to the nearest double, a double
    // truncated toward zero (truncate below). 0 after any failure.
    std::int64_t evalInt();
    double evalDouble();

    // What parsing gave: formulaNotParsed before the first evaluation, then
    // formulaOk or one of its failures (2 to 4 and 6), kept for good.
    int parseState() const { return m_parseState; }
    // What the last evaluation gave (formulaOk before the first): the parse
    // failure, or one of the evaluation's (5 and 7 to 10).
    int state() const { return m_state; }

    struct Value {
        bool isDouble;
        std::int64_t i;
        double d;
    };
    struct Token {
        int type;
        Value literal;
        std::size_t variable;  // index into the variable values
    };

private:
    bool run(Value& result);
    int parse();
    bool nextToken(std::size_t& pos, int previous, Token& token, int& failure);
    int evaluate(Value& result);
    std::size_t variableIndex(std::string const& name);
    void set(char const* name, Value value);

    bool m_hasText;
    std::string m_text;
    int m_parseState;
    int m_state;
    std::vector<Token> m_postfix;
    // Variable names by index; a formula may have thousands of them.
    std::unordered_map<std::string, std::size_t> m_names;
    std::vector<Value> m_values;  // of the variables, by index; unset ones hold integer 0
    std::vector<Value> m_stack;   // kept between evaluations to spare the allocation
};

// A double as a 64-bit integer: truncated toward zero, NaN as 0, values
// beyond the range clamped to its limits.
std::int64_t truncateToInt64(double value);

// A formula text as descriptions encode it, decoded: every "&gt;" becomes
// ">", then every "&lt;" "<", then every "&amp;" "&", each pass until none
// is left (so "&amp;amp;" ends as "&").
std::string decodeEntities(std::string const& text);

}  // namespace FeatureCore
