// Evaluates the integer formulas of a card description in 64-bit signed arithmetic.
#pragma once

#include "MathParser/StrMap.h"

#include <cstdint>
#include <string>
#include <vector>

class CInt64MathParser {
public:
    explicit CInt64MathParser(const CStrMap* pNames);

    // Null on success with *pValue set, else an error text beginning with "#".
    const char* Parse(const char* pFormula, int64_t* pValue);
    // The evaluation of the text set by Parse; with bUpperNames every name is upper-cased first.
    const char* ParseFormula(int64_t* pValue, bool bUpperNames);

private:
    struct Operator {
        int nCode;
        int nFunction;
    };

    const char* ApplyTop();
    const char* ApplyDownToGroup();
    const char* PushOperator(int nCode);
    const char* ReadName(size_t nStart, size_t nEnd);
    bool PopValue(int64_t* pValue);

    const CStrMap* m_pNames;
    std::string m_formula;
    std::vector<Operator> m_operators;
    std::vector<int64_t> m_values;
    std::string m_unknownName;
};
