/*
 * Evaluates an infix formula in one pass, computing as it reads instead of building a tree. Values
 * and waiting operators sit on two stacks; a new binary operator first applies the waiting ones
 * that bind at least as tightly, and a closing bracket applies everything back to its opening one.
 * Parse stores the text and ParseFormula scans it, using the other methods to work on the stacks.
 * Errors travel up as text pointers, with null for success, and the first one ends the evaluation.
 * The text and both stacks are members, so one parser can run only one formula at a time.
 */
#include "MathParser/Int64MathParser.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// The codes index kPriority, so a code added or moved here needs the same change in that table.
enum OperatorCode {
    OP_SHL = 0,
    OP_SHR,
    OP_POW,
    OP_NE,
    OP_GE,
    OP_LE,
    OP_AND,
    OP_OR,
    OP_COMMENT,
    OP_ASSIGN,
    OP_GROUP,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_DOLLAR,
    OP_XOR,
    OP_NOT,
    OP_BITAND,
    OP_BITOR,
    OP_EQ,
    OP_GT,
    OP_LT,
    OP_COND,
    OP_ALT,
    OP_CLOSE,
    OP_COMMA,
    OP_SEMICOLON,
    OP_FUNCTION
};

// FN_NEG serves both the written function NEG and the leading minus sign.
enum BuiltInFunction { FN_SGN, FN_NEG };

// The operator at pText and its length in *pnLength, or -1; two-character operators win over
// their one-character prefixes.
int MatchOperator(const char* pText, size_t* pnLength) {
    *pnLength = 2;
    // Looking at pText[1] needs a terminated text: for an operator in last place it reads the
    // terminator, which matches no second character.
    switch (pText[0]) {
    case '<':
        if (pText[1] == '<') return OP_SHL;
        // Inequality is written this way only; an exclamation mark has no case here and ends as a
        // syntax error.
        if (pText[1] == '>') return OP_NE;
        if (pText[1] == '=') return OP_LE;
        *pnLength = 1;
        return OP_LT;
    case '>':
        if (pText[1] == '>') return OP_SHR;
        if (pText[1] == '=') return OP_GE;
        *pnLength = 1;
        return OP_GT;
    case '*':
        if (pText[1] == '*') return OP_POW;
        *pnLength = 1;
        return OP_MUL;
    case '&':
        if (pText[1] == '&') return OP_AND;
        *pnLength = 1;
        return OP_BITAND;
    case '|':
        if (pText[1] == '|') return OP_OR;
        *pnLength = 1;
        return OP_BITOR;
    case '/':
        if (pText[1] == '*') return OP_COMMENT;
        *pnLength = 1;
        return OP_DIV;
    case ':':
        if (pText[1] == '=') return OP_ASSIGN;
        *pnLength = 1;
        return OP_ALT;
    default: break;
    }
    *pnLength = 1;
    switch (pText[0]) {
    case '(': return OP_GROUP;
    case '+': return OP_ADD;
    case '-': return OP_SUB;
    case '%': return OP_MOD;
    case '$': return OP_DOLLAR;
    case '^': return OP_XOR;
    case '~': return OP_NOT;
    case '=': return OP_EQ;
    case '?': return OP_COND;
    case ')': return OP_CLOSE;
    case ',': return OP_COMMA;
    case ';': return OP_SEMICOLON;
    default: return -1;
    }
}

// Indexed by OperatorCode, a higher number binding tighter. Bitwise operators share level 5 with
// shifts and powers, so 2*3&1 is 2*(3&1) = 2. Comparisons and the logical operators share level 2
// and run left to right, so 1&&5>3 is (1&&5)>3 = 0.
const signed char kPriority[] = {5, 5, 5, 2, 2, 2, 2, 2, -1, -1, 0, 3, 3, 4,  4,
                                 4, 4, 5, 5, 5, 5, 2, 2, 2,  1,  2, 0, 2, -1, 6};

const char* const kInvalidFormula = "#Invalid formula";
const char* const kBrackets = "#Brackets do not match!";
const char* const kSyntax = "#Syntax error!";
const char* const kInternal = "#Internal error!";
const char* const kExtraOperation = "#Extra operation!";
const char* const kInfinity = "#Infinity somewhere!";
const char* const kLogical = "#Logical expression error!";

// The point counts as a name character, so dotted names are one name and .5 is looked up as a
// name, not read as a fraction.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads a number at text[nPos], clamped at the 64-bit limits, and moves nPos past it.
int64_t ReadNumber(const std::string& text, size_t& nPos) {
    // The prefix counts only with a lower-case x and a hex digit after it; otherwise the 0 is read
    // alone and the x starts a name.
    const bool bHex =
        text[nPos] == '0' && nPos + 2 < text.size() && text[nPos + 1] == 'x' && HexDigit(text[nPos + 2]) >= 0;
    const uint64_t nBase = bHex ? 16 : 10;
    if (bHex) {
        nPos += 2;
    }
    uint64_t nValue = 0;
    bool bClamped = false;
    for (int nDigit; nPos < text.size() &&
                     (nDigit = bHex ? HexDigit(text[nPos]) : (IsDigit(text[nPos]) ? text[nPos] - '0' : -1)) >= 0;
         ++nPos) {
        // Tests for overflow before multiplying. At 922337203685477580 a further decimal 7 still
        // fits, while an 8 lowers the limit to 922337203685477579 and clamps. The loop goes on
        // after clamping so that nPos still passes the whole number.
        if (nValue > (static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(nDigit)) / nBase) {
            bClamped = true;
        } else {
            nValue = nValue * nBase + static_cast<uint64_t>(nDigit);
        }
    }
    return bClamped ? INT64_MAX : static_cast<int64_t>(nValue);
}

// Works through double, so results beyond 2^53 can lose their low digits, and fractions are cut
// off: 2**(-1) gives 0.
int64_t Power(int64_t nBase, int64_t nExponent) {
    const double dResult = pow(static_cast<double>(nBase), static_cast<double>(nExponent));
    // Out of range and not-a-number give the value the processor's conversion gives.
    if (!(dResult > -9223372036854775808.0 - 1.0 && dResult < 9223372036854775808.0)) {
        // Exactly -2^63 also comes this way, because taking 1.0 from it rounds back to the same
        // double; the value returned is the same either way.
        return INT64_MIN;
    }
    return static_cast<int64_t>(dResult);
}
}  // namespace

// The map is neither copied nor freed here, so it must outlive the parser. Null is allowed and
// means that no variables are known.
CInt64MathParser::CInt64MathParser(const CStrMap* pNames) : m_pNames(pNames) {}

// Null or empty input sets *pValue to 0; the other errors leave it untouched, so the caller must
// test the returned text before using the value.
const char* CInt64MathParser::Parse(const char* pFormula, int64_t* pValue) {
    if (pFormula == nullptr || pFormula[0] == '\0') {
        *pValue = 0;
        return kInvalidFormula;
    }
    try {
        m_formula = pFormula;
    } catch (...) {
        return kInternal;
    }
    return ParseFormula(pValue, false);
}

bool CInt64MathParser::PopValue(int64_t* pValue) {
    if (m_values.empty()) {
        return false;
    }
    *pValue = m_values.back();
    m_values.pop_back();
    return true;
}

// Takes the top operator with its operands and pushes the result. The operator stack must not be
// empty, which both callers test first.
const char* CInt64MathParser::ApplyTop() {
    const Operator op = m_operators.back();
    m_operators.pop_back();
    // A question mark whose colon never came is dropped without a result. Its two values stay
    // behind, so 1?2 fails the final count in ParseFormula.
    if (op.nCode == OP_COND) {
        return nullptr;
    }
    int64_t nRight = 0;
    if (op.nCode == OP_NOT || op.nCode == OP_FUNCTION) {
        if (!PopValue(&nRight)) {
            return kExtraOperation;
        }
        // Negating as unsigned avoids signed overflow; INT64_MIN comes out as itself.
        const int64_t nResult = op.nCode == OP_NOT       ? ~nRight
                                : op.nFunction == FN_SGN ? (nRight > 0) - (nRight < 0)
                                                         : static_cast<int64_t>(0 - static_cast<uint64_t>(nRight));
        m_values.push_back(nResult);
        return nullptr;
    }
    // An opening bracket gets here when a slash-star or := is pushed: their priority of -1 lies
    // below the bracket's 0, so PushOperator tries to apply the bracket itself.
    if (op.nCode == OP_GROUP || op.nCode == OP_COMMENT || op.nCode == OP_ASSIGN || op.nCode == OP_CLOSE ||
        op.nCode == OP_COMMA || op.nCode == OP_SEMICOLON) {
        return kInternal;
    }
    int64_t nLeft = 0;
    // The right operand was pushed last and must come off first: 7-2 pops 2, then 7.
    if (!PopValue(&nRight) || !PopValue(&nLeft)) {
        return kExtraOperation;
    }
    const uint64_t uLeft = static_cast<uint64_t>(nLeft);
    const uint64_t uRight = static_cast<uint64_t>(nRight);
    int64_t nResult = 0;
    switch (op.nCode) {
    // The mask keeps the count within 0 to 63, since C++ leaves larger shifts undefined; 1<<65
    // therefore gives 2.
    case OP_SHL: nResult = static_cast<int64_t>(uLeft << (uRight & 63)); break;
    case OP_SHR: nResult = nLeft >> (uRight & 63); break;
    case OP_POW: nResult = Power(nLeft, nRight); break;
    case OP_NE: nResult = nLeft != nRight; break;
    case OP_GE: nResult = nLeft >= nRight; break;
    case OP_LE: nResult = nLeft <= nRight; break;
    // Both sides have been computed by now, so nothing is short-circuited: 0&&1/0 still reports
    // the division by zero.
    case OP_AND: nResult = nLeft != 0 && nRight != 0; break;
    case OP_OR: nResult = nLeft != 0 || nRight != 0; break;
    // Unsigned arithmetic makes overflow wrap instead of being undefined, here and in the next two
    // cases.
    case OP_ADD: nResult = static_cast<int64_t>(uLeft + uRight); break;
    case OP_SUB: nResult = static_cast<int64_t>(uLeft - uRight); break;
    case OP_MUL: nResult = static_cast<int64_t>(uLeft * uRight); break;
    case OP_DIV:
    case OP_MOD:
        if (nRight == 0) {
            return kInfinity;
        }
        // The one quotient that does not fit wraps, as the other operators do.
        if (nRight == -1) {
            nResult = op.nCode == OP_DIV ? static_cast<int64_t>(0 - uLeft) : 0;
        } else {
            nResult = op.nCode == OP_DIV ? nLeft / nRight : nLeft % nRight;
        }
        break;
    case OP_DOLLAR: return kSyntax;
    case OP_XOR: nResult = nLeft ^ nRight; break;
    case OP_BITAND: nResult = nLeft & nRight; break;
    case OP_BITOR: nResult = nLeft | nRight; break;
    case OP_EQ: nResult = nLeft == nRight; break;
    case OP_GT: nResult = nLeft > nRight; break;
    case OP_LT: nResult = nLeft < nRight; break;
    // For 1?2:3 the colon binds tighter than the question mark, so that one still waits directly
    // below it. With 3 and 2 popped, the condition 1 is next on the value stack and selects 2. A
    // comparison after the colon applies to the chosen value: 1?7:5>9 is 7>9.
    case OP_ALT: {
        if (m_operators.empty() || m_operators.back().nCode != OP_COND) {
            return kLogical;
        }
        m_operators.pop_back();
        int64_t nCondition = 0;
        if (!PopValue(&nCondition)) {
            return kExtraOperation;
        }
        nResult = nCondition != 0 ? nLeft : nRight;
        break;
    }
    default: return kInternal;
    }
    m_values.push_back(nResult);
    return nullptr;
}

const char* CInt64MathParser::ApplyDownToGroup() {
    while (!m_operators.empty() && m_operators.back().nCode != OP_GROUP) {
        if (const char* pError = ApplyTop()) {
            return pError;
        }
    }
    if (m_operators.empty()) {
        return kBrackets;
    }
    // Only the bracket goes; the value computed inside it stays on the stack as an operand for
    // what follows.
    m_operators.pop_back();
    return nullptr;
}

// Equal priority also applies, which makes operators group to the left: 10-4-3 is 6-3. In 2+3*4
// the plus has the lower priority and waits, giving 14.
const char* CInt64MathParser::PushOperator(int nCode) {
    while (!m_operators.empty() && kPriority[m_operators.back().nCode] >= kPriority[nCode]) {
        if (const char* pError = ApplyTop()) {
            return pError;
        }
    }
    m_operators.push_back(Operator{nCode, 0});
    return nullptr;
}

const char* CInt64MathParser::ReadName(size_t nStart, size_t nEnd) {
    const char* pName = m_formula.c_str() + nStart;
    const size_t nLength = nEnd - nStart;
    char upper[4] = {};
    if (nLength == 3) {
        for (size_t i = 0; i < 3; ++i) {
            upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(pName[i])));
        }
        // Checked before the map and in any case, so a variable called sgn or neg cannot be
        // reached.
        if (strcmp(upper, "SGN") == 0 || strcmp(upper, "NEG") == 0) {
            // Pushed without applying what waits, because its operand has not been read yet.
            m_operators.push_back(Operator{OP_FUNCTION, upper[0] == 'S' ? FN_SGN : FN_NEG});
            return nullptr;
        }
    }
    const void* pValue = nullptr;
    if (m_pNames != nullptr && m_pNames->FindString(pName, nLength, &pValue) >= 0) {
        int64_t nValue = 0;
        // Copies eight bytes, so the map must have been created with a value size of at least
        // eight. memcpy is needed because the map does not align its values.
        memcpy(&nValue, pValue, sizeof(nValue));
        m_values.push_back(nValue);
        return nullptr;
    }
    char message[320];
    // The name is not terminated inside the formula, hence the precision; cutting it to 256
    // characters leaves room for the rest of the message in 320 bytes.
    snprintf(message, sizeof(message), "# %.*s - Unknown function/variable!",
             static_cast<int>(nLength > 256 ? 256 : nLength), pName);
    m_unknownName = message;
    // Unlike the constant texts, this one lasts only until the next unknown name or the end of the
    // parser.
    return m_unknownName.c_str();
}

const char* CInt64MathParser::ParseFormula(int64_t* pValue, bool bUpperNames) {
    // A reference, so the scan below sees the names upper-cased in m_formula.
    const std::string& text = m_formula;
    // Brackets are checked before anything is evaluated. Testing for a negative depth on the way
    // also refuses )1(, whose total is 0.
    int nDepth = 0;
    for (char c : text) {
        nDepth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (nDepth < 0) {
            return kBrackets;
        }
    }
    if (nDepth != 0) {
        return kBrackets;
    }
    if (bUpperNames) {
        for (size_t i = 0; i < m_formula.size(); ++i) {
            if (IsNameStart(m_formula[i])) {
                for (; i < m_formula.size() && (IsNameStart(m_formula[i]) || IsDigit(m_formula[i])); ++i) {
                    m_formula[i] = static_cast<char>(toupper(static_cast<unsigned char>(m_formula[i])));
                }
            }
        }
    }
    // A formula that failed earlier may have left entries on both stacks.
    m_operators.clear();
    m_values.clear();
    m_operators.reserve(32);
    m_values.reserve(32);
    // This outer bracket has no character in the text; the end of the formula closes it.
    m_operators.push_back(Operator{OP_GROUP, 0});
    bool bOperandExpected = true;
    size_t nPos = 0;
    while (nPos < text.size()) {
        const char c = text[nPos];
        if (IsBlank(c)) {
            ++nPos;
            continue;
        }
        // A sign is accepted at the start and after an opening bracket, a question mark or a
        // colon, but not after other operators: 2*-3 fails, 2*(-3) works.
        const bool bExpected = bOperandExpected;
        bOperandExpected = false;
        if (IsDigit(c)) {
            m_values.push_back(ReadNumber(text, nPos));
            continue;
        }
        if (IsNameStart(c)) {
            const size_t nStart = nPos;
            while (nPos < text.size() && (IsNameStart(text[nPos]) || IsDigit(text[nPos]))) {
                ++nPos;
            }
            if (const char* pError = ReadName(nStart, nPos)) {
                return pError;
            }
            continue;
        }
        size_t nLength = 0;
        const int nCode = MatchOperator(text.c_str() + nPos, &nLength);
        if (nCode < 0) {
            // Quotes belong to function arguments, and no function takes any here.
            return kSyntax;
        }
        nPos += nLength;
        const char* pError = nullptr;
        switch (nCode) {
        case OP_GROUP:
            m_operators.push_back(Operator{OP_GROUP, 0});
            bOperandExpected = true;
            break;
        case OP_CLOSE: pError = ApplyDownToGroup(); break;
        case OP_COMMA:
            pError = ApplyDownToGroup();
            if (pError == nullptr) {
                pError = kSyntax;
            }
            break;
        case OP_SEMICOLON: pError = kSyntax; break;
        case OP_ADD:
            if (!bExpected) {
                pError = PushOperator(nCode);
            }
            break;
        // As a function the minus binds tighter than a power, so -2**2 is (-2)**2 = 4.
        case OP_SUB:
            if (bExpected) {
                m_operators.push_back(Operator{OP_FUNCTION, FN_NEG});
            } else {
                pError = PushOperator(nCode);
            }
            break;
        case OP_COND:
        case OP_ALT:
            bOperandExpected = true;
            pError = PushOperator(nCode);
            break;
        default: pError = PushOperator(nCode); break;
        }
        if (pError != nullptr) {
            return pError;
        }
    }
    // The depth check has already matched the brackets, so a missing one here points to the
    // evaluator's own state and is reported as internal.
    if (const char* pError = ApplyDownToGroup()) {
        return pError == kBrackets ? kInternal : pError;
    }
    // Catches operands with no operator between them, such as 1 2, and empty brackets, which leave
    // no value.
    if (m_values.size() != 1 || !m_operators.empty()) {
        return kInternal;
    }
    *pValue = m_values.back();
    return nullptr;
}
