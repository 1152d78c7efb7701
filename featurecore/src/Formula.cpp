/*
 * Evaluates arithmetic formulas over named variables, each value being a 64-bit integer or a
 * double. The first run() has parse() pull tokens from nextToken() and reorder them by precedence
 * into m_postfix; later runs reuse that list, and evaluate() works it off on a stack. Variable
 * tokens hold an index into m_values, so values can change between runs without another parse. A
 * failure is kept in m_state as a code, and evalInt() and evalDouble() then return 0. Running
 * changes the object's own members without a lock, so threads must not run one Formula at once.
 */
#include "featurecore/Formula.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace FeatureCore {

namespace {

// The order matters: tkSin to tkAcos must stay contiguous and in the order of kFunctions, because
// nextToken() adds the table index to tkSin. evaluate() also relies on tkQuestion and tkVariable
// as the ends of the range it accepts.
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

// A higher precedence binds tighter. operands is the number of values evaluate() needs on its
// stack before it applies the token.
struct SOperator {
    int precedence;
    int operands;
    bool rightAssociative;
};

SOperator operatorOf(int type)
{
    switch (type) {
    case tkComma: return {0, 0, false};
    // "?" and ":" share a precedence and are right associative, so ":" does not push out the "?"
    // before it. "a ? b : c" becomes a b c : ?, where ":" passes c through unchanged and "?" takes
    // all three values.
    case tkQuestion: return {5, 3, true};
    case tkColon: return {5, 1, true};
    case tkOrOr: return {10, 2, false};
    case tkAndAnd: return {20, 2, false};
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
    case tkTilde: return {120, 1, false};  // binds as tightly as in C: ~a & b is (~a) & b
    case tkPower: return {120, 2, true};
    // Signs bind tighter than "**", so "-2 ** 2" is (-2) ** 2, which is 4.
    case tkMinus:
    case tkPlus: return {130, 1, true};
    case tkClose: return {990, 0, false};
    case tkOpen: return {-1, 0, false};
    default:
        // Functions bind tighter than the operators, so "sin x + 1" adds 1 to the sine and needs
        // no parentheses.
        if (type >= tkSin && type <= tkAcos)
            return {200, 1, false};
        return {200, 0, false};  // literals and variables
    }
}

// Signs, "~" and the functions stand before their operand.
bool isPrefix(int type)
{
    return type == tkMinus || type == tkPlus || type == tkTilde || (type >= tkSin && type <= tkAcos);
}

// Spelled in lower case, since nextToken() lowers only the formula's letters before it compares.
char const* const kFunctions[] = {"sin", "cos", "sgn",  "neg",   "atan",  "tan",  "abs",  "exp",
                                  "ln",  "lg",  "sqrt", "trunc", "floor", "ceil", "asin", "acos"};

using Value = Formula::Value;
using Token = Formula::Token;

Value ofInt(std::int64_t v) { return Value{false, v, 0.0}; }
Value ofDouble(double v) { return Value{true, 0, v}; }
double asDouble(Value const& v) { return v.isDouble ? v.d : static_cast<double>(v.i); }
std::int64_t asInt(Value const& v) { return v.isDouble ? truncateToInt64(v.d) : v.i; }

// Integer arithmetic that wraps like the machine instead of overflowing.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int digitOf(char c)
{
    if (isDigit(c))
        return c - '0';
    c = lower(c);
    // 99 lies above each base in use, so a digit loop ends at a foreign character and at the
    // terminating zero alike.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
}

// An integer literal at text, its base taken from it ("0x" hexadecimal, a
// leading "0" octal): its length, its 64 bits (a hexadecimal mask of all
// ones is -1) and, for one that 64 bits do not hold, its value as a double.
std::size_t readInteger(char const* text, std::uint64_t& value, bool& tooWide, double& wide)
{
    int base = 10;
    std::size_t n = 0;
    // The prefix counts only with a hexadecimal digit behind it; otherwise "0x" is read as the
    // literal 0 and the x is left for the next token.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && digitOf(text[2]) < 16) {
        base = 16;
        n = 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    value = 0;
    tooWide = false;
    wide = 0.0;
    for (; digitOf(text[n]) < base; ++n) {
        unsigned const d = static_cast<unsigned>(digitOf(text[n]));
        wide = wide * base + d;
        // Tests before multiplying whether value * base + d would pass 64 bits. value then wraps
        // and is of no use to the caller, while wide goes on collecting the magnitude.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<unsigned>(base))
            tooWide = true;
        value = value * static_cast<unsigned>(base) + d;
    }
    return n;
}

// A decimal floating literal at text ("5.", "1e-3"), read as the C locale
// reads it whatever the program's locale; its length, 0 for none.
std::size_t readDecimal(char const* text, std::size_t size, double& value)
{
    std::from_chars_result const r = std::from_chars(text, text + size, value, std::chars_format::general);
    // from_chars leaves value unset when the result is out of range, so the exponent's sign
    // decides: "1e-999" becomes 0 and "1e999" infinity.
    if (r.ec == std::errc::result_out_of_range) {
        char const* e = static_cast<char const*>(std::memchr(text, 'e', static_cast<std::size_t>(r.ptr - text)));
        if (!e)
            e = static_cast<char const*>(std::memchr(text, 'E', static_cast<std::size_t>(r.ptr - text)));
        value = e && e[1] == '-' ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        return 0;
    }
    return static_cast<std::size_t>(r.ptr - text);
}

}  // namespace

std::int64_t truncateToInt64(double value)
{
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast.
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; everything at or beyond it is clamped.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string decodeEntities(std::string const& text)
{
    // One pass a name. Only the first character of a name can be one a
    // replacement leaves, so a match a replacement forms ends where the
    // output does: checking its end after each character is enough.
    static char const* const entities[][2] = {{"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}};
    std::string in = text;
    // The ampersand's entity comes last, so an escaped "&gt;" ("&amp;gt;") ends as the text "&gt;"
    // and is not decoded further into ">".
    for (auto const& entity : entities) {
        std::size_t const length = std::strlen(entity[0]);
        std::string out;
        out.reserve(in.size());
        for (char c : in) {
            out += c;
            if (out.size() >= length && out.compare(out.size() - length, length, entity[0]) == 0) {
                out.resize(out.size() - length);
                out += entity[1];
            }
        }
        in.swap(out);
    }
    return in;
}

// A null text is marked formulaEmpty here and never parsed. An empty string is parsed at the first
// run and ends with the same code.
Formula::Formula(char const* text)
    : m_hasText(text != nullptr), m_text(text ? text : ""), m_parseState(text ? formulaNotParsed : formulaEmpty),
      m_state(formulaOk)
{}

std::size_t Formula::variableIndex(std::string const& name)
{
    // emplace leaves a known name's index alone. A new name takes the next index, and m_values
    // must grow with it so that both stay in step. Variables first met in the formula therefore
    // read as integer 0 until they are set.
    auto const found = m_names.emplace(name, m_names.size());
    if (found.second)
        m_values.push_back(ofInt(0));
    return found.first->second;
}

void Formula::set(char const* name, Value value)
{
    // A null or overlong name is ignored without an error. The limit matches the one in
    // nextToken(), so a formula could not refer to such a name anyway.
    if (!name || std::strlen(name) > kMaxFormulaName)
        return;
    m_values[variableIndex(name)] = value;
}

void Formula::setInt(char const* name, std::int64_t value) { set(name, ofInt(value)); }

void Formula::setDouble(char const* name, double value) { set(name, ofDouble(value)); }

// One token at pos; false at the end of the text or at a character that
// starts none (pos then stays).
bool Formula::nextToken(std::size_t& pos, int previous, Token& token, int& failure)
{
    // Trailing spaces are consumed too, so a scan that reaches the end leaves pos at the text's
    // size.
    while (pos < m_text.size() && isSpace(m_text[pos]))
        ++pos;
    if (pos >= m_text.size())
        return false;
    char const* at = m_text.c_str() + pos;
    char const c = *at;

    // A number has to begin with a digit: "0.5" is accepted, while ".5" fails with
    // formulaBadCharacter.
    if (isDigit(c)) {
        std::uint64_t integer = 0;
        bool tooWide = false;
        double wide = 0.0;
        std::size_t const intLength = readInteger(at, integer, tooWide, wide);
        double real = 0.0;
        std::size_t const realLength = readDecimal(at, m_text.size() - pos, real);
        // The longer reading wins, and a tie goes to the integer. "010" is octal 8 with both
        // lengths 3, "1.5" is a double with 3 against 1, and "08" is the double 8 because the
        // octal reading stops after the 0.
        if (realLength > intLength)
            token = Token{tkDouble, ofDouble(real), 0};
        else if (tooWide)  // more than 64 bits: its value, as nearly as a double holds it
            token = Token{tkDouble, ofDouble(wide), 0};
        else
            token = Token{tkInt, ofInt(wrap(integer)), 0};
        pos += realLength > intLength ? realLength : intLength;
        return true;
    }

    if (isLetter(c) || c == '_') {
        std::size_t n = 0;
        while (isLetter(at[n]) || isDigit(at[n]) || at[n] == '_')
            ++n;
        pos += n;
        // Function names in any case: descriptions write SIN as often as sin.
        for (std::size_t f = 0; f < sizeof kFunctions / sizeof kFunctions[0]; ++f) {
            // The whole word must match, so "sine" is a variable. A variable named like a
            // function, in whatever case, cannot be read from a formula, since the function is
            // found first.
            char const* name = kFunctions[f];
            if (std::strlen(name) != n)
                continue;
            std::size_t k = 0;
            while (k < n && lower(at[k]) == name[k])
                ++k;
            if (k == n) {
                token = Token{tkSin + static_cast<int>(f), ofInt(0), 0};
                return true;
            }
        }
        if (n > kMaxFormulaName) {
            failure = formulaTooLong;
            return false;
        }
        token = Token{tkVariable, ofInt(0), variableIndex(std::string(at, n))};
        return true;
    }

    struct SSpelling {
        char const* text;
        int type;
    };
    static SSpelling const twoCharacters[] = {{"&&", tkAndAnd},     {"||", tkOrOr},         {"**", tkPower},
                                              {">>", tkShiftRight}, {">=", tkGreaterEqual}, {"<>", tkNotEqual},
                                              {"<<", tkShiftLeft},  {"<=", tkLessEqual}};
    // Pairs are tried before single characters; otherwise "<=" would split into "<" and "=".
    // Equality is a single "=" and inequality is "<>".
    for (SSpelling const& sp : twoCharacters) {
        if (at[0] == sp.text[0] && at[1] == sp.text[1]) {
            token = Token{sp.type, ofInt(0), 0};
            pos += 2;
            return true;
        }
    }
    // A "-" or "+" is binary only after a value or a closing parenthesis: in "a - -b" the first
    // subtracts and the second is a sign.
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
    default: failure = formulaBadCharacter; return false;
    }
    token = Token{type, ofInt(0), 0};
    ++pos;
    return true;
}

// Reorders the tokens with an operator stack (the shunting-yard method): operands go straight to
// m_postfix, and operators wait on the stack until a weaker one, a parenthesis, a comma or the end
// releases them. "1 + 2 * 3" becomes 1 2 3 * +.
int Formula::parse()
{
    if (!m_hasText)
        return formulaEmpty;
    std::vector<Token> stack;
    std::size_t pos = 0;
    int previous = 0;
    int failure = formulaOk;
    Token token{};
    std::size_t count = 0;
    while (nextToken(pos, previous, token, failure)) {
        if (++count > kMaxFormulaTokens)
            return formulaTooLong;
        previous = token.type;
        switch (token.type) {
        case tkInt:
        case tkDouble:
        case tkVariable: m_postfix.push_back(token); break;
        case tkOpen: stack.push_back(token); break;
        case tkClose:
        case tkComma:
            // Both finish the expression back to the open parenthesis. A comma leaves the
            // parenthesis in place and ")" removes it; neither reaches m_postfix. Without an open
            // parenthesis, either one is formulaUnbalanced.
            while (!stack.empty() && stack.back().type != tkOpen) {
                m_postfix.push_back(stack.back());
                stack.pop_back();
            }
            if (stack.empty())
                return formulaUnbalanced;
            if (token.type == tkClose)
                stack.pop_back();
            break;
        default: {
            // An operator before its operand has nothing on its left to
            // close: "sin -x" and "~~x" wait for their operands.
            if (!isPrefix(token.type)) {
                SOperator const op = operatorOf(token.type);
                while (!stack.empty() && stack.back().type != tkOpen) {
                    int const top = operatorOf(stack.back().type).precedence;
                    // On equal precedence a left-associative operator releases the one before it,
                    // so "10 - 4 - 3" is 3. A right-associative one lets it wait, so "2 ** 3 ** 2"
                    // is 2 ** 9, which is 512.
                    if (op.rightAssociative ? top <= op.precedence : top < op.precedence)
                        break;
                    m_postfix.push_back(stack.back());
                    stack.pop_back();
                }
            }
            stack.push_back(token);
        }
        }
    }
    if (failure != formulaOk)
        return failure;
    if (pos < m_text.size())
        return formulaBadCharacter;
    while (!stack.empty()) {
        if (stack.back().type == tkOpen)
            return formulaUnbalanced;
        m_postfix.push_back(stack.back());
        stack.pop_back();
    }
    // Blank text and "()" parse without an error but leave nothing to evaluate.
    return m_postfix.empty() ? formulaEmpty : formulaOk;
}

namespace {

// The mathematical functions return a double even for an integer operand, and angles are in
// radians. Signs, neg, abs and "+" keep the operand's kind. A result such as sqrt(-1) is NaN and
// no failure; evalInt() turns it into 0.
Value applyUnary(int type, Value a)
{
    double const x = asDouble(a);
    switch (type) {
    case tkSin: return ofDouble(std::sin(x));
    case tkCos: return ofDouble(std::cos(x));
    case tkTan: return ofDouble(std::tan(x));
    case tkAsin: return ofDouble(std::asin(x));
    case tkAcos: return ofDouble(std::acos(x));
    case tkAtan: return ofDouble(std::atan(x));
    case tkExp: return ofDouble(std::exp(x));
    case tkLn: return ofDouble(std::log(x));
    case tkLg: return ofDouble(std::log10(x));
    case tkSqrt: return ofDouble(std::sqrt(x));
    case tkFloor: return ofDouble(std::floor(x));
    case tkCeil: return ofDouble(std::ceil(x));
    case tkTrunc: return ofDouble(x <= 0 ? std::ceil(x) : std::floor(x));
    case tkSgn:  // by the value's own sign: sgn(0.5) is 1
        if (a.isDouble)
            return ofInt(a.d > 0 ? 1 : (a.d < 0 ? -1 : 0));
        return ofInt(a.i > 0 ? 1 : (a.i < 0 ? -1 : 0));
    case tkNeg:
    // Negating through unsigned arithmetic avoids signed overflow: the most negative integer stays
    // as it is, here and in abs.
    case tkMinus: return a.isDouble ? ofDouble(-a.d) : ofInt(wrap(0 - bits(a.i)));
    case tkAbs:
        if (a.isDouble)
            return ofDouble(std::fabs(a.d));
        return ofInt(a.i < 0 ? wrap(0 - bits(a.i)) : a.i);
    // A double is truncated first: ~2.7 is ~2, which is -3.
    case tkTilde: return ofInt(~asInt(a));
    default: return a;  // the sign "+" and ":"
    }
}

// Binary operators; false for a division by zero.
bool applyBinary(int type, Value a, Value b, Value& r)
{
    bool const integers = !a.isDouble && !b.isDouble;
    switch (type) {
    // Logical and bitwise operators work on truncated integers, so 0.5 counts as false. Both
    // operands have been evaluated by now, so a division by zero on the right fails the formula
    // whatever the left side is.
    case tkOrOr: r = ofInt(asInt(a) != 0 || asInt(b) != 0); return true;
    case tkAndAnd: r = ofInt(asInt(a) != 0 && asInt(b) != 0); return true;
    case tkOr: r = ofInt(asInt(a) | asInt(b)); return true;
    case tkXor: r = ofInt(asInt(a) ^ asInt(b)); return true;
    case tkAnd: r = ofInt(asInt(a) & asInt(b)); return true;
    case tkShiftRight: {
        // Arithmetic; a count of 64 or more (or below 0) leaves the sign.
        std::int64_t const v = asInt(a);
        std::uint64_t const n = bits(asInt(b));
        // A negative value is inverted, shifted as a non-negative one and inverted back, which
        // fills with sign bits: -5 >> 1 goes through 4 and 2 to -3. A negative count became a huge
        // unsigned one and falls under n >= 64.
        r = ofInt(n >= 64 ? (v < 0 ? -1 : 0) : (v < 0 ? ~(~v >> n) : v >> n));
        return true;
    }
    case tkShiftLeft: {
        std::uint64_t const n = bits(asInt(b));
        // C++ leaves shifts by 64 or more undefined, so they are given 0 here; smaller ones drop
        // the bits shifted out.
        r = ofInt(n >= 64 ? 0 : wrap(bits(asInt(a)) << n));
        return true;
    }
    case tkModulo: {
        // Works on truncated integers, and the result takes the dividend's sign: 7.9 % 3 is 1 and
        // -7 % 3 is -1.
        std::int64_t const d = asInt(b);
        if (d == 0)
            return false;
        // The most negative integer by -1 would trap; every integer by -1 leaves 0.
        r = ofInt(d == -1 ? 0 : asInt(a) % d);
        return true;
    }
    case tkEqual:
    case tkNotEqual:
    case tkLessEqual:
    case tkGreaterEqual:
    case tkLess:
    case tkGreater: {
        int cmp;
        // Two integers are compared as such because a double cannot tell neighbouring integers
        // beyond 2^53 apart.
        if (integers) {
            cmp = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        } else {
            double const x = asDouble(a), y = asDouble(b);
            // With NaN on either side cmp is 2, so only "<>" holds.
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
        r = ofInt(result);
        return true;
    }
    case tkAdd: r = integers ? ofInt(wrap(bits(a.i) + bits(b.i))) : ofDouble(asDouble(a) + asDouble(b)); return true;
    case tkSubtract:
        r = integers ? ofInt(wrap(bits(a.i) - bits(b.i))) : ofDouble(asDouble(a) - asDouble(b));
        return true;
    case tkMultiply:
        r = integers ? ofInt(wrap(bits(a.i) * bits(b.i))) : ofDouble(asDouble(a) * asDouble(b));
        return true;
    case tkDivide:
        // Division yields a double even for two integers: 7 / 2 is 3.5, and evalInt() cuts it to 3
        // only at the end, so 7 / 2 * 2 is 7.
        if (asDouble(b) == 0.0)
            return false;
        r = ofDouble(asDouble(a) / asDouble(b));
        return true;
    default:  // tkPower
        r = ofDouble(std::pow(asDouble(a), asDouble(b)));
        return true;
    }
}

}  // namespace

int Formula::evaluate(Value& result)
{
    m_stack.clear();
    // One slot more than the limit, because the depth is checked only after a push.
    m_stack.reserve(kMaxFormulaStack + 1);
    for (Token const& token : m_postfix) {
        // Parentheses and commas have no meaning in postfix order; parse() leaves them out, and
        // this check refuses them should that change.
        if (token.type < tkQuestion || token.type > tkVariable || token.type == tkClose || token.type == tkOpen)
            return formulaBadToken;
        SOperator const op = operatorOf(token.type);
        // Catches incomplete formulas such as "1 +", and keeps back() and pop_back() below from
        // meeting an empty stack.
        if (m_stack.size() < static_cast<std::size_t>(op.operands))
            return formulaMissingOperand;
        if (token.type == tkInt || token.type == tkDouble) {
            m_stack.push_back(token.literal);
        } else if (token.type == tkVariable) {
            m_stack.push_back(m_values[token.variable]);
        } else if (op.operands == 1) {
            m_stack.back() = applyUnary(token.type, m_stack.back());
        } else if (op.operands == 2) {
            Value const b = m_stack.back();
            m_stack.pop_back();
            // The result overwrites the left operand's slot. That works because applyBinary()
            // takes its operands by value, so writing r cannot disturb them.
            if (!applyBinary(token.type, m_stack.back(), b, m_stack.back()))
                return formulaDivideByZero;
        } else {  // "?"
            // The values come off in reverse order: the last branch, the first branch, then the
            // condition, whose slot takes the result. Both branches are already computed, so a
            // division by zero in the one not chosen still fails the formula.
            Value const no = m_stack.back();
            m_stack.pop_back();
            Value const yes = m_stack.back();
            m_stack.pop_back();
            m_stack.back() = asInt(m_stack.back()) != 0 ? yes : no;
        }
        if (m_stack.size() > kMaxFormulaStack)
            return formulaStackFull;
    }
    // More than one value means that an operator was absent between operands, as in "1 2", or that
    // a comma separated them, as in "(1, 2)".
    if (m_stack.size() != 1)
        return formulaLeftOver;
    result = m_stack.back();
    return formulaOk;
}

bool Formula::run(Value& result)
{
    // The text is parsed once, and a parse error is kept too: later runs return the same code
    // without another try.
    if (m_parseState == formulaNotParsed) {
        m_parseState = parse();
        // A failed parse() may have put out some tokens already; they are dropped.
        if (m_parseState != formulaOk)
            m_postfix.clear();
    }
    m_state = m_parseState == formulaOk ? evaluate(result) : m_parseState;
    return m_state == formulaOk;
}

std::int64_t Formula::evalInt()
{
    Value result = ofInt(0);
    // A double result is cut toward zero and clamped to 64 bits. The 0 of a failure looks like a
    // computed 0; only m_state tells them apart.
    return run(result) ? asInt(result) : 0;
}

double Formula::evalDouble()
{
    Value result = ofInt(0);
    // An integer result beyond 2^53 may be rounded when it becomes a double.
    return run(result) ? asDouble(result) : 0.0;
}

}  // namespace FeatureCore
