// Formulas from a card description the producer cannot trust: any bytes, never a crash, and every
// refusal carries its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MathParser/Int64MathParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string formula(reinterpret_cast<const char*>(data), size);
    CStrMap names(sizeof(std::int64_t));
    const std::int64_t values[] = {7, -1, INT64_MIN, INT64_MAX};
    const char* const nameTexts[] = {"A", "Gain", "TO", "FROM"};
    for (int i = 0; i < 4; ++i) names.AddString(nameTexts[i], std::string(nameTexts[i]).size(), &values[i]);
    CInt64MathParser parser(&names);
    std::int64_t value = 0;
    const char* error = parser.Parse(formula.c_str(), &value);
    if (error != nullptr && error[0] != '#') std::abort();
    // The upper-casing pass over the same text.
    error = parser.ParseFormula(&value, true);
    if (error != nullptr && error[0] != '#') std::abort();
    return 0;
}
