#include "klgenapi/GenFormula.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace KLGenApi {

namespace {

enum ETokenType {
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

struct SOperator {
    int precedence;
    int operands;
    bool rightAssociative;
};

SOperator operatorOf(int type)
{
    switch (type) {
    case tkComma: return {0, 0, false};
    case tkQuestion: return {5, 3, true};
    case tkColon: return {5, 1, true};
    case tkOrOr: return {10, 2, false};
    case tkAndAnd: return {20, 2, false};
    case tkTilde: return {30, 1, false};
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
        if (type >= tkSin && type <= tkAcos)
            return {200, 1, false};
        return {200, 0, false};  // literals and variables
    }
}

char const* const kFunctions[] = {"sin", "cos", "sgn",  "neg",   "atan",  "tan",  "abs",  "exp",
                                  "ln",  "lg",  "sqrt", "trunc", "floor", "ceil", "asin", "acos"};

struct SValue {
    bool isDouble;
    std::int64_t i;
    double d;

    static SValue ofInt(std::int64_t v) { return SValue{false, v, 0.0}; }
    static SValue ofDouble(double v) { return SValue{true, 0, v}; }
    double asDouble() const { return isDouble ? d : static_cast<double>(i); }
    std::int64_t asInt() const { return isDouble ? exprTruncate(d) : i; }
};

struct SToken {
    int type;
    SValue literal;
    std::size_t variable;  // index into the variable list
};

std::size_t const kMaxTokens = 1000;
std::size_t const kMaxStack = 128;
std::size_t const kMaxNameLength = 63;

// Integer arithmetic that wraps like the machine instead of overflowing.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }

}  // namespace

struct SExpr {
    bool hasText = false;
    std::string text;
    int state = exprNotParsed;
    int evalState = exprOk;
    std::vector<SToken> postfix;
    // Variable names by index; a formula may have thousands of them.
    std::unordered_map<std::string, std::size_t> names;
    std::vector<SValue> values;  // of the variables, by index; unset ones hold integer 0
    std::vector<SValue> stack;   // kept between evaluations to spare the allocation

    std::size_t variableIndex(std::string const& name)
    {
        auto const found = names.emplace(name, names.size());
        if (found.second)
            values.push_back(SValue::ofInt(0));
        return found.first->second;
    }
};

std::int64_t exprTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; everything at or beyond it is clamped.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

namespace {

// The length of a decimal float at text: digits, an optional point and
// digits, an optional exponent with optional sign and digits.
std::size_t floatLength(char const* text)
{
    std::size_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(text[n])))
        ++n;
    if (text[n] == '.') {
        ++n;
        while (std::isdigit(static_cast<unsigned char>(text[n])))
            ++n;
    }
    if (text[n] == 'e' || text[n] == 'E') {
        std::size_t m = n + 1;
        if (text[m] == '+' || text[m] == '-')
            ++m;
        if (std::isdigit(static_cast<unsigned char>(text[m]))) {
            while (std::isdigit(static_cast<unsigned char>(text[m])))
                ++m;
            n = m;
        }
    }
    return n;
}

// One token at pos; false at the end of the text or at a character that
// starts none (pos then stays).
bool nextToken(SExpr& expr, std::size_t& pos, int previous, SToken& token, int& failure)
{
    std::string const& s = expr.text;
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    if (pos >= s.size())
        return false;
    char const* at = s.c_str() + pos;
    unsigned char const c = static_cast<unsigned char>(*at);

    if (std::isdigit(c)) {
        char* end = nullptr;
        std::uint64_t const integer = std::strtoull(at, &end, 0);
        std::size_t const intLength = static_cast<std::size_t>(end - at);
        std::size_t const fLength = floatLength(at);
        if (fLength > intLength) {
            std::string const number(at, fLength);
            token = SToken{tkDouble, SValue::ofDouble(std::strtod(number.c_str(), nullptr)), 0};
            pos += fLength;
        } else {
            token = SToken{tkInt, SValue::ofInt(wrap(integer)), 0};
            pos += intLength;
        }
        return true;
    }

    if (std::isalpha(c) || c == '_') {
        std::size_t n = 0;
        while (std::isalnum(static_cast<unsigned char>(at[n])) || at[n] == '_')
            ++n;
        std::string const name(at, n);
        pos += n;
        for (std::size_t f = 0; f < sizeof kFunctions / sizeof kFunctions[0]; ++f) {
            if (name == kFunctions[f]) {
                token = SToken{tkSin + static_cast<int>(f), SValue::ofInt(0), 0};
                return true;
            }
        }
        if (name.size() > kMaxNameLength) {
            failure = exprTooLong;
            return false;
        }
        token = SToken{tkVariable, SValue::ofInt(0), expr.variableIndex(name)};
        return true;
    }

    struct SSpelling {
        char const* text;
        int type;
    };
    static SSpelling const twoCharacters[] = {{"&&", tkAndAnd},     {"||", tkOrOr},         {"**", tkPower},
                                              {">>", tkShiftRight}, {">=", tkGreaterEqual}, {"<>", tkNotEqual},
                                              {"<<", tkShiftLeft},  {"<=", tkLessEqual}};
    for (SSpelling const& sp : twoCharacters) {
        if (at[0] == sp.text[0] && at[1] == sp.text[1]) {
            token = SToken{sp.type, SValue::ofInt(0), 0};
            pos += 2;
            return true;
        }
    }
    bool const afterOperand =
        previous == tkInt || previous == tkDouble || previous == tkVariable || previous == tkClose;
    int type = 0;
    switch (c) {
    case ',': type = tkComma; break;
    case '?': type = tkQuestion; break;
    case ':': type = tkColon; break;
    case '~': type = tkTilde; break;
    case '|': type = tkOr; break;
    case '^': type = tkXor; break;
    case '&': type = tkAnd; break;
    case '=': type = tkEqual; break;
    case '<': type = tkLess; break;
    case '>': type = tkGreater; break;
    case '-': type = afterOperand ? tkSubtract : tkMinus; break;
    case '+': type = afterOperand ? tkAdd : tkPlus; break;
    case '%': type = tkModulo; break;
    case '/': type = tkDivide; break;
    case '*': type = tkMultiply; break;
    case ')': type = tkClose; break;
    case '(': type = tkOpen; break;
    default: failure = exprBadCharacter; return false;
    }
    token = SToken{type, SValue::ofInt(0), 0};
    ++pos;
    return true;
}

int parse(SExpr& expr)
{
    if (!expr.hasText)
        return exprEmpty;
    std::vector<SToken> stack;
    std::size_t pos = 0;
    int previous = 0;
    int failure = exprOk;
    SToken token{};
    std::size_t count = 0;
    while (nextToken(expr, pos, previous, token, failure)) {
        if (++count > kMaxTokens)
            return exprTooLong;
        previous = token.type;
        switch (token.type) {
        case tkInt:
        case tkDouble:
        case tkVariable: expr.postfix.push_back(token); break;
        case tkOpen: stack.push_back(token); break;
        case tkClose:
        case tkComma:
            while (!stack.empty() && stack.back().type != tkOpen) {
                expr.postfix.push_back(stack.back());
                stack.pop_back();
            }
            if (stack.empty())
                return exprUnbalanced;
            if (token.type == tkClose)
                stack.pop_back();
            break;
        default: {
            SOperator const op = operatorOf(token.type);
            while (!stack.empty() && stack.back().type != tkOpen) {
                int const top = operatorOf(stack.back().type).precedence;
                if (op.rightAssociative ? top <= op.precedence : top < op.precedence)
                    break;
                expr.postfix.push_back(stack.back());
                stack.pop_back();
            }
            stack.push_back(token);
        }
        }
    }
    if (failure != exprOk)
        return failure;
    if (pos < expr.text.size())
        return exprBadCharacter;
    while (!stack.empty()) {
        if (stack.back().type == tkOpen)
            return exprUnbalanced;
        expr.postfix.push_back(stack.back());
        stack.pop_back();
    }
    return expr.postfix.empty() ? exprEmpty : exprOk;
}

SValue applyFunction(int type, SValue a)
{
    double const x = a.asDouble();
    switch (type) {
    case tkSin: return SValue::ofDouble(std::sin(x));
    case tkCos: return SValue::ofDouble(std::cos(x));
    case tkTan: return SValue::ofDouble(std::tan(x));
    case tkAsin: return SValue::ofDouble(std::asin(x));
    case tkAcos: return SValue::ofDouble(std::acos(x));
    case tkAtan: return SValue::ofDouble(std::atan(x));
    case tkExp: return SValue::ofDouble(std::exp(x));
    case tkLn: return SValue::ofDouble(std::log(x));
    case tkLg: return SValue::ofDouble(std::log10(x));
    case tkSqrt: return SValue::ofDouble(std::sqrt(x));
    case tkFloor: return SValue::ofDouble(std::floor(x));
    case tkCeil: return SValue::ofDouble(std::ceil(x));
    case tkTrunc: return SValue::ofDouble(x <= 0 ? std::ceil(x) : std::floor(x));
    case tkSgn: {
        std::int64_t const v = a.asInt();
        return SValue::ofInt(v > 0 ? 1 : (v < 0 ? -1 : 0));
    }
    case tkNeg:
    case tkMinus: return a.isDouble ? SValue::ofDouble(-a.d) : SValue::ofInt(wrap(0 - bits(a.i)));
    case tkAbs:
        if (a.isDouble)
            return SValue::ofDouble(std::fabs(a.d));
        return SValue::ofInt(a.i < 0 ? wrap(0 - bits(a.i)) : a.i);
    case tkTilde: return SValue::ofInt(~a.asInt());
    default: return a;  // the sign "+" and ":"
    }
}

// Binary operators; false for a division by zero.
bool applyBinary(int type, SValue a, SValue b, SValue& r)
{
    bool const integers = !a.isDouble && !b.isDouble;
    switch (type) {
    case tkOrOr: r = SValue::ofInt(a.asInt() != 0 || b.asInt() != 0); return true;
    case tkAndAnd: r = SValue::ofInt(a.asInt() != 0 && b.asInt() != 0); return true;
    case tkOr: r = SValue::ofInt(a.asInt() | b.asInt()); return true;
    case tkXor: r = SValue::ofInt(a.asInt() ^ b.asInt()); return true;
    case tkAnd: r = SValue::ofInt(a.asInt() & b.asInt()); return true;
    case tkShiftRight: {
        std::int64_t const v = a.asInt();
        std::uint64_t const n = bits(b.asInt());
        r = SValue::ofInt(n >= 64 ? (v < 0 ? -1 : 0) : (v >> n));
        return true;
    }
    case tkShiftLeft: {
        std::uint64_t const n = bits(b.asInt());
        r = SValue::ofInt(n >= 64 ? 0 : wrap(bits(a.asInt()) << n));
        return true;
    }
    case tkModulo: {
        std::int64_t const d = b.asInt();
        if (d == 0)
            return false;
        std::int64_t const n = a.asInt();
        r = SValue::ofInt(d == -1 ? 0 : n % d);
        return true;
    }
    case tkEqual:
    case tkNotEqual:
    case tkLessEqual:
    case tkGreaterEqual:
    case tkLess:
    case tkGreater: {
        int cmp;
        if (integers) {
            cmp = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        } else {
            double const x = a.asDouble(), y = b.asDouble();
            cmp = x < y ? -1 : (x > y ? 1 : (x == y ? 0 : 2));  // 2: unordered
        }
        bool result = false;
        switch (type) {
        case tkEqual: result = cmp == 0; break;
        case tkNotEqual: result = cmp != 0; break;
        case tkLessEqual: result = cmp == -1 || cmp == 0; break;
        case tkGreaterEqual: result = cmp == 1 || cmp == 0; break;
        case tkLess: result = cmp == -1; break;
        default: result = cmp == 1; break;
        }
        r = SValue::ofInt(result);
        return true;
    }
    case tkAdd:
        r = integers ? SValue::ofInt(wrap(bits(a.i) + bits(b.i))) : SValue::ofDouble(a.asDouble() + b.asDouble());
        return true;
    case tkSubtract:
        r = integers ? SValue::ofInt(wrap(bits(a.i) - bits(b.i))) : SValue::ofDouble(a.asDouble() - b.asDouble());
        return true;
    case tkMultiply:
        r = integers ? SValue::ofInt(wrap(bits(a.i) * bits(b.i))) : SValue::ofDouble(a.asDouble() * b.asDouble());
        return true;
    case tkDivide:
        if (b.asDouble() == 0.0)
            return false;
        r = SValue::ofDouble(a.asDouble() / b.asDouble());
        return true;
    default:  // tkPower
        r = SValue::ofDouble(std::pow(a.asDouble(), b.asDouble()));
        return true;
    }
}

int evaluate(SExpr& expr, SValue& result)
{
    std::vector<SValue>& stack = expr.stack;
    stack.clear();
    stack.reserve(kMaxStack + 1);
    for (SToken const& token : expr.postfix) {
        if (token.type < tkQuestion || token.type > tkVariable || token.type == tkClose || token.type == tkOpen)
            return exprBadToken;
        SOperator const op = operatorOf(token.type);
        if (stack.size() < static_cast<std::size_t>(op.operands))
            return exprMissingOperand;
        if (token.type == tkInt || token.type == tkDouble) {
            stack.push_back(token.literal);
        } else if (token.type == tkVariable) {
            stack.push_back(expr.values[token.variable]);
        } else if (op.operands == 1) {
            stack.back() = applyFunction(token.type, stack.back());
        } else if (op.operands == 2) {
            SValue const b = stack.back();
            stack.pop_back();
            SValue const a = stack.back();
            if (!applyBinary(token.type, a, b, stack.back()))
                return exprDivideByZero;
        } else {  // "?"
            SValue const no = stack.back();
            stack.pop_back();
            SValue const yes = stack.back();
            stack.pop_back();
            stack.back() = stack.back().asInt() != 0 ? yes : no;
        }
        if (stack.size() > kMaxStack)
            return exprStackFull;
    }
    if (stack.size() != 1)
        return exprLeftOver;
    result = stack.back();
    return exprOk;
}

bool run(SExpr* expr, SValue& result)
{
    if (!expr)
        return false;
    if (expr->state == exprNotParsed) {
        expr->state = parse(*expr);
        if (expr->state != exprOk)
            expr->postfix.clear();
    }
    if (expr->state != exprOk) {
        expr->evalState = expr->state;
        return false;
    }
    expr->evalState = evaluate(*expr, result);
    return expr->evalState == exprOk;
}

void setVariable(SExpr* expr, char const* name, SValue value)
{
    if (!expr || !name)
        return;
    expr->values[expr->variableIndex(name)] = value;
}

}  // namespace

ExprHandle exprCreate(char const* text)
{
    SExpr* expr = new SExpr;
    if (text) {
        expr->hasText = true;
        expr->text = text;
    } else {
        expr->state = exprEmpty;
    }
    return expr;
}

void exprSetIntVariable(ExprHandle expr, char const* name, std::int64_t value)
{
    setVariable(expr, name, SValue::ofInt(value));
}

void exprSetDoubleVariable(ExprHandle expr, char const* name, double value)
{
    setVariable(expr, name, SValue::ofDouble(value));
}

std::int64_t exprEvalInt(ExprHandle expr)
{
    SValue result = SValue::ofInt(0);
    return run(expr, result) ? result.asInt() : 0;
}

double exprEvalDouble(ExprHandle expr)
{
    SValue result = SValue::ofInt(0);
    return run(expr, result) ? result.asDouble() : 0.0;
}

int exprState(ExprHandle expr)
{
    if (!expr)
        return exprEmpty;
    return expr->state == exprOk ? expr->evalState : expr->state;
}

void exprDestroy(ExprHandle& expr)
{
    delete expr;
    expr = nullptr;
}

}  // namespace KLGenApi
