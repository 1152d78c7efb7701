#include "klsdk/GenFormula.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {

namespace {

enum EFormulaToken {
    tkNone = 0,
    tkComma = 1,
    tkQuestion = 2,
    tkColon = 3,
    tkOrOr = 4,
    tkAndAnd = 5,
    tkTilde = 6,
    tkOr = 7,
    tkXor = 8,
    tkAnd = 9,
    tkEqual = 10,
    tkNotEqual = 11,
    tkLessEqual = 12,
    tkGreaterEqual = 13,
    tkLess = 14,
    tkGreater = 15,
    tkShiftRight = 16,
    tkShiftLeft = 17,
    tkSubtract = 18,
    tkAdd = 19,
    tkModulo = 20,
    tkDivide = 21,
    tkMultiply = 22,
    tkPower = 23,
    tkMinus = 24,
    tkPlus = 25,
    tkSin = 26,
    tkCos,
    tkSgn,
    tkNeg,
    tkAtan,
    tkTan,
    tkAbs,
    tkExp,
    tkLn,
    tkLg,
    tkSqrt,
    tkTrunc,
    tkFloor,
    tkCeil,
    tkAsin,
    tkAcos = 41,
    tkClose = 42,
    tkOpen = 43,
    tkInt = 44,
    tkDouble = 45,
    tkVariable = 46,
};

struct SKind {
    int precedence;
    int operands;
    bool rightAssociative;
};

SKind kindOf(int token)
{
    switch (token) {
    case tkNone: return {0, 1, false};
    case tkComma: return {0, 0, false};
    case tkQuestion: return {5, 3, true};
    case tkColon: return {5, 1, true};
    case tkOrOr: return {10, 2, false};
    case tkAndAnd: return {20, 2, false};
    case tkTilde: return {120, 1, false};
    case tkOr: return {40, 2, false};
    case tkXor: return {50, 2, false};
    case tkAnd: return {60, 2, false};
    case tkEqual:
    case tkNotEqual: return {70, 2, false};
    case tkLessEqual:
    case tkGreaterEqual:
    case tkLess:
    case tkGreater: return {80, 2, false};
    case tkShiftRight:
    case tkShiftLeft: return {90, 2, false};
    case tkSubtract:
    case tkAdd: return {100, 2, false};
    case tkModulo:
    case tkDivide:
    case tkMultiply: return {110, 2, false};
    case tkPower: return {120, 2, true};
    case tkMinus:
    case tkPlus: return {130, 1, true};
    case tkClose: return {990, 0, false};
    case tkOpen: return {-1, 0, false};
    default:
        if (token >= tkSin && token <= tkAcos)
            return {200, 1, false};
        return {200, 0, false};
    }
}

char const* const kFunctions[] = {"sin", "cos", "sgn",  "neg",   "atan",  "tan",  "abs",  "exp",
                                  "ln",  "lg",  "sqrt", "trunc", "floor", "ceil", "asin", "acos"};

struct SFormulaValue {
    int tag;  // 0 integer, 1 double
    union {
        std::int64_t i;
        double d;
    };

    static SFormulaValue ofInt(std::int64_t v)
    {
        SFormulaValue r;
        r.tag = 0;
        r.i = v;
        return r;
    }
    static SFormulaValue ofDouble(double v)
    {
        SFormulaValue r;
        r.tag = 1;
        r.d = v;
        return r;
    }
    bool isDouble() const { return tag == 1; }
    double asDouble() const { return isDouble() ? d : static_cast<double>(i); }
    std::int64_t asInt() const { return isDouble() ? formulaTruncate(d) : i; }
};

struct SFormulaToken {
    int kind;
    SFormulaValue value;  // literals
    std::string name;     // variables, of any length
};

struct SFormulaVariable {
    std::string name;
    SFormulaValue value;
};

std::size_t const kStackSize = 128;

std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal floating literal at text; the number of characters it takes,
// 0 when there is none.
std::size_t readDecimal(char const* text, double& value)
{
    std::size_t n = 0;
    if (text[n] == '-' || text[n] == '+')
        ++n;
    bool negative = text[0] == '-';
    bool digits = false;
    double mantissa = 0.0;
    while (isDigit(text[n])) {
        mantissa = mantissa * 10.0 + (text[n] - '0');
        digits = true;
        ++n;
    }
    if (text[n] == '.') {
        std::size_t m = n + 1;
        double factor = 0.1;
        bool fraction = false;
        while (isDigit(text[m])) {
            mantissa += (text[m] - '0') * factor;
            factor *= 0.1;
            fraction = true;
            ++m;
        }
        if (digits || fraction)
            n = m;
        digits = digits || fraction;
    }
    if (!digits)
        return 0;
    int exponent = 0;
    if (text[n] == 'e' || text[n] == 'E') {
        std::size_t m = n + 1;
        bool negativeExponent = false;
        if (text[m] == '-' || text[m] == '+') {
            negativeExponent = text[m] == '-';
            ++m;
        }
        if (isDigit(text[m])) {
            while (isDigit(text[m])) {
                // Far beyond any double's range; keeps the count from overflowing.
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[m] - '0');
                ++m;
            }
            if (negativeExponent)
                exponent = -exponent;
            n = m;
        }
    }
    value = mantissa * std::pow(10.0, exponent);
    if (negative)
        value = -value;
    return n;
}

// The integer a literal stands for: the nearest double, truncated back.
std::int64_t throughDouble(std::int64_t v) { return formulaTruncate(static_cast<double>(v)); }

}  // namespace

struct SFormula {
    bool hasText = false;
    std::string text;
    std::vector<SFormulaToken> compiled;
    int status = formulaNotCompiled;
    int runResult = formulaRunOk;
    std::vector<SFormulaVariable> variables;

    SFormulaVariable* find(char const* name)
    {
        for (SFormulaVariable& v : variables) {
            if (v.name == name)
                return &v;
        }
        return nullptr;
    }
};

std::int64_t formulaTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

namespace {

// One token at pos. False at the end of the text or at a character that
// begins no token; pos then stays.
bool nextToken(std::string const& text, std::size_t& pos, int previous, SFormulaToken& token)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (pos >= text.size())
        return false;
    char const* at = text.c_str() + pos;
    char const c = *at;
    token.name.clear();

    if (isDigit(c)) {
        char* end = nullptr;
        errno = 0;
        long long const integer = std::strtoll(at, &end, 0);
        std::size_t const intLength = static_cast<std::size_t>(end - at);
        double floating = 0.0;
        std::size_t const floatLength = readDecimal(at, floating);
        if (intLength == 0 && floatLength == 0)
            return false;
        if (floatLength > intLength) {
            token.kind = tkDouble;
            token.value = SFormulaValue::ofDouble(floating);
            pos += floatLength;
        } else {
            token.kind = tkInt;
            token.value = SFormulaValue::ofInt(throughDouble(integer));
            pos += intLength;
        }
        return true;
    }

    if (isLetter(c) || c == '_') {
        std::size_t n = 0;
        while (isLetter(at[n]) || isDigit(at[n]) || at[n] == '_')
            ++n;
        pos += n;
        if (n >= 2 && n <= 5) {
            for (std::size_t f = 0; f < sizeof kFunctions / sizeof kFunctions[0]; ++f) {
                char const* name = kFunctions[f];
                if (std::strlen(name) != n)
                    continue;
                bool same = true;
                for (std::size_t k = 0; k < n && same; ++k)
                    same = std::tolower(static_cast<unsigned char>(at[k])) == name[k];
                if (same) {
                    token.kind = tkSin + static_cast<int>(f);
                    token.value = SFormulaValue::ofInt(0);
                    return true;
                }
            }
        }
        token.kind = tkVariable;
        token.value = SFormulaValue::ofInt(0);
        token.name.assign(at, n);
        return true;
    }

    struct SSpelling {
        char const* text;
        int kind;
    };
    static SSpelling const pairs[] = {{"&&", tkAndAnd},       {"||", tkOrOr},      {"**", tkPower},
                                      {"<>", tkNotEqual},     {"<=", tkLessEqual}, {"<<", tkShiftLeft},
                                      {">=", tkGreaterEqual}, {">>", tkShiftRight}};
    token.value = SFormulaValue::ofInt(0);
    for (SSpelling const& p : pairs) {
        if (at[0] == p.text[0] && at[1] == p.text[1]) {
            token.kind = p.kind;
            pos += 2;
            return true;
        }
    }
    bool const afterOperand =
        previous == tkInt || previous == tkDouble || previous == tkVariable || previous == tkClose;
    switch (c) {
    case '&': token.kind = tkAnd; break;
    case '|': token.kind = tkOr; break;
    case '*': token.kind = tkMultiply; break;
    case '<': token.kind = tkLess; break;
    case '>': token.kind = tkGreater; break;
    case '%': token.kind = tkModulo; break;
    case '(': token.kind = tkOpen; break;
    case ')': token.kind = tkClose; break;
    case ',': token.kind = tkComma; break;
    case '/': token.kind = tkDivide; break;
    case ':': token.kind = tkColon; break;
    case '=': token.kind = tkEqual; break;
    case '?': token.kind = tkQuestion; break;
    case '^': token.kind = tkXor; break;
    case '~': token.kind = tkTilde; break;
    case '-': token.kind = afterOperand ? tkSubtract : tkMinus; break;
    case '+': token.kind = afterOperand ? tkAdd : tkPlus; break;
    default: return false;
    }
    ++pos;
    return true;
}

int compile(SFormula& formula)
{
    if (!formula.hasText)
        return formulaEmpty;
    std::vector<SFormulaToken> output;
    std::vector<SFormulaToken> stack;
    std::size_t pos = 0;
    int previous = tkNone;
    SFormulaToken token{};
    while (nextToken(formula.text, pos, previous, token)) {
        previous = token.kind;
        switch (token.kind) {
        case tkInt:
        case tkDouble:
        case tkVariable: output.push_back(token); break;
        case tkComma:
        case tkClose:
            while (!stack.empty() && stack.back().kind != tkOpen) {
                output.push_back(stack.back());
                stack.pop_back();
            }
            if (stack.empty())
                return formulaUnbalanced;
            if (token.kind == tkClose)
                stack.pop_back();
            break;
        case tkOpen: stack.push_back(token); break;
        default: {
            SKind const incoming = kindOf(token.kind);
            while (!stack.empty()) {
                int const top = kindOf(stack.back().kind).precedence;
                if (incoming.precedence < top || (incoming.precedence == top && !incoming.rightAssociative)) {
                    output.push_back(stack.back());
                    stack.pop_back();
                } else {
                    break;
                }
            }
            stack.push_back(token);
        }
        }
    }
    if (pos < formula.text.size())
        return formulaBadCharacter;
    while (!stack.empty()) {
        if (stack.back().kind == tkOpen)
            return formulaUnbalanced;
        output.push_back(stack.back());
        stack.pop_back();
    }
    if (output.empty())
        return formulaEmpty;
    formula.compiled.swap(output);
    return formulaReady;
}

SFormulaValue unary(int kind, SFormulaValue a)
{
    switch (kind) {
    case tkTilde: return SFormulaValue::ofInt(~a.asInt());
    case tkMinus:
    case tkNeg: return a.isDouble() ? SFormulaValue::ofDouble(-a.d) : SFormulaValue::ofInt(wrap(0 - bits(a.i)));
    case tkAbs:
        if (a.isDouble())
            return a.d > 0 ? a : SFormulaValue::ofDouble(-a.d);
        return a.i > 0 ? a : SFormulaValue::ofInt(wrap(0 - bits(a.i)));
    case tkSgn:
        if (a.isDouble())
            return SFormulaValue::ofInt(a.d > 0 ? 1 : (a.d < 0 ? -1 : 0));
        return SFormulaValue::ofInt(a.i > 0 ? 1 : (a.i < 0 ? -1 : 0));
    case tkTrunc: {
        double const x = a.asDouble();
        return SFormulaValue::ofDouble(x > 0 ? std::floor(x) : std::ceil(x));
    }
    case tkFloor: return SFormulaValue::ofDouble(std::floor(a.asDouble()));
    case tkCeil: return SFormulaValue::ofDouble(std::ceil(a.asDouble()));
    case tkSqrt: return SFormulaValue::ofDouble(std::sqrt(a.asDouble()));
    case tkExp: return SFormulaValue::ofDouble(std::exp(a.asDouble()));
    case tkSin: return SFormulaValue::ofDouble(std::sin(a.asDouble()));
    case tkCos: return SFormulaValue::ofDouble(std::cos(a.asDouble()));
    case tkTan: return SFormulaValue::ofDouble(std::tan(a.asDouble()));
    case tkAtan: return SFormulaValue::ofDouble(std::atan(a.asDouble()));
    case tkAsin: return SFormulaValue::ofDouble(std::asin(a.asDouble()));
    case tkAcos: return SFormulaValue::ofDouble(std::acos(a.asDouble()));
    case tkLn: return SFormulaValue::ofDouble(std::log(a.asDouble()));
    case tkLg: return SFormulaValue::ofDouble(std::log10(a.asDouble()));
    default: return a;  // ":" and unary "+"
    }
}

// False for a division by zero.
bool binary(int kind, SFormulaValue a, SFormulaValue b, SFormulaValue& r)
{
    bool const integers = !a.isDouble() && !b.isDouble();
    switch (kind) {
    case tkAdd:
        r = integers ? SFormulaValue::ofInt(wrap(bits(a.i) + bits(b.i)))
                     : SFormulaValue::ofDouble(a.asDouble() + b.asDouble());
        return true;
    case tkSubtract:
        r = integers ? SFormulaValue::ofInt(wrap(bits(a.i) - bits(b.i)))
                     : SFormulaValue::ofDouble(a.asDouble() - b.asDouble());
        return true;
    case tkMultiply:
        r = integers ? SFormulaValue::ofInt(wrap(bits(a.i) * bits(b.i)))
                     : SFormulaValue::ofDouble(a.asDouble() * b.asDouble());
        return true;
    case tkDivide:
        if (b.asDouble() == 0.0)
            return false;
        r = SFormulaValue::ofDouble(a.asDouble() / b.asDouble());
        return true;
    case tkModulo: {
        std::int64_t const d = b.asInt();
        if (d == 0)
            return false;
        // The most negative integer by -1 would trap; every integer by -1 leaves 0.
        r = SFormulaValue::ofInt(d == -1 ? 0 : a.asInt() % d);
        return true;
    }
    case tkPower: r = SFormulaValue::ofDouble(std::pow(a.asDouble(), b.asDouble())); return true;
    case tkAnd: r = SFormulaValue::ofInt(a.asInt() & b.asInt()); return true;
    case tkOr: r = SFormulaValue::ofInt(a.asInt() | b.asInt()); return true;
    case tkXor: r = SFormulaValue::ofInt(a.asInt() ^ b.asInt()); return true;
    case tkShiftLeft: r = SFormulaValue::ofInt(wrap(bits(a.asInt()) << (bits(b.asInt()) & 63))); return true;
    case tkShiftRight: {
        std::int64_t const v = a.asInt();
        unsigned const n = static_cast<unsigned>(bits(b.asInt()) & 63);
        // Arithmetic shift, written so that it does not depend on the compiler.
        r = SFormulaValue::ofInt(v < 0 ? ~(~v >> n) : v >> n);
        return true;
    }
    case tkAndAnd: r = SFormulaValue::ofInt(a.asInt() != 0 && b.asInt() != 0); return true;
    case tkOrOr: r = SFormulaValue::ofInt(a.asInt() != 0 || b.asInt() != 0); return true;
    default: {
        bool result = false;
        if (integers) {
            switch (kind) {
            case tkEqual: result = a.i == b.i; break;
            case tkNotEqual: result = a.i != b.i; break;
            case tkLess: result = a.i < b.i; break;
            case tkGreater: result = a.i > b.i; break;
            case tkLessEqual: result = a.i <= b.i; break;
            default: result = a.i >= b.i; break;
            }
        } else {
            double const x = a.asDouble(), y = b.asDouble();
            switch (kind) {
            case tkEqual: result = x == y; break;
            case tkNotEqual: result = x != y; break;
            case tkLess: result = x < y; break;
            case tkGreater: result = x > y; break;
            case tkLessEqual: result = x <= y; break;
            default: result = x >= y; break;
            }
        }
        r = SFormulaValue::ofInt(result ? 1 : 0);
        return true;
    }
    }
}

int run(SFormula& formula, SFormulaValue& result)
{
    SFormulaValue stack[kStackSize];
    std::size_t size = 0;
    for (SFormulaToken const& token : formula.compiled) {
        if (token.kind < tkQuestion || token.kind > tkVariable || token.kind == tkClose || token.kind == tkOpen)
            return formulaRunBadToken;
        SKind const kind = kindOf(token.kind);
        if (size < static_cast<std::size_t>(kind.operands))
            return formulaRunMissingOperand;
        if (kind.operands == 0) {
            if (size >= kStackSize)
                return formulaRunStackFull;
            if (token.kind == tkVariable) {
                SFormulaVariable* v = formula.find(token.name.c_str());
                stack[size++] = v ? v->value : SFormulaValue::ofInt(0);
            } else {
                stack[size++] = token.value;
            }
        } else if (kind.operands == 1) {
            stack[size - 1] = unary(token.kind, stack[size - 1]);
        } else if (kind.operands == 2) {
            SFormulaValue r = SFormulaValue::ofInt(0);
            if (!binary(token.kind, stack[size - 2], stack[size - 1], r))
                return formulaRunDivideByZero;
            stack[size - 2] = r;
            --size;
        } else {
            SFormulaValue const& condition = stack[size - 3];
            stack[size - 3] = condition.asInt() != 0 ? stack[size - 2] : stack[size - 1];
            size -= 2;
        }
    }
    if (size != 1)
        return formulaRunLeftOver;
    result = stack[0];
    return formulaRunOk;
}

bool evaluate(SFormula* formula, SFormulaValue& result)
{
    if (!formula)
        return false;
    if (formula->status == formulaNotCompiled)
        formula->status = compile(*formula);
    if (formula->status != formulaReady)
        return false;
    formula->runResult = run(*formula, result);
    return formula->runResult == formulaRunOk;
}

}  // namespace

FormulaHandle formulaCreate(char const* text)
{
    SFormula* formula = new SFormula;
    if (text) {
        formula->hasText = true;
        formula->text = text;
    } else {
        formula->status = formulaEmpty;
    }
    return formula;
}

void formulaSetDouble(FormulaHandle formula, char const* name, double value)
{
    if (!formula || !name)
        return;
    SFormulaVariable* v = formula->find(name);
    if (!v) {
        formula->variables.push_back(SFormulaVariable{name, SFormulaValue::ofDouble(value)});
        return;
    }
    if (v->value.asDouble() == value)
        return;
    v->value = SFormulaValue::ofDouble(value);
}

void formulaSetInt(FormulaHandle formula, char const* name, std::int64_t value)
{
    if (!formula || !name)
        return;
    std::int64_t const stored = throughDouble(value);
    SFormulaVariable* v = formula->find(name);
    if (!v) {
        formula->variables.push_back(SFormulaVariable{name, SFormulaValue::ofInt(stored)});
        return;
    }
    if (v->value.asInt() == value)
        return;
    v->value = SFormulaValue::ofInt(stored);
}

double formulaEvalDouble(FormulaHandle formula)
{
    SFormulaValue result = SFormulaValue::ofInt(0);
    return evaluate(formula, result) ? result.asDouble() : 0.0;
}

std::int64_t formulaEvalInt(FormulaHandle formula)
{
    SFormulaValue result = SFormulaValue::ofInt(0);
    return evaluate(formula, result) ? result.asInt() : 0;
}

void formulaDestroy(FormulaHandle& formula)
{
    delete formula;
    formula = nullptr;
}

int formulaStatus(FormulaHandle formula) { return formula ? formula->status : formulaEmpty; }

int formulaRunResult(FormulaHandle formula) { return formula ? formula->runResult : formulaRunOk; }

bool formulaSucceeded(FormulaHandle formula)
{
    return formula && formula->status == formulaReady && formula->runResult == formulaRunOk;
}

}  // namespace GenIVoz
}  // namespace Corvane
