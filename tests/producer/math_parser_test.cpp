/*
 * Runs formulas through CInt64MathParser and checks the number it stores and the error text it
 * returns, where no text means success. Evaluate builds a new parser for each formula, so no case
 * depends on the one before it. Two fixed tables cover accepted and refused formulas, then names
 * are looked up in a CStrMap handed to the parser. Last, the output of a Python script supplies
 * names, formulas and expected answers for a bulk comparison.
 */
#include "MathParser/Int64MathParser.h"
#include "producer/producer_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Outcome {
    std::string error;
    int64_t value = 0;
};

// The value starts at 12345 so that a caller can tell an untouched result from a computed one. The
// error text is copied into the outcome while the parser still exists, and a null error becomes an
// empty string.
Outcome Evaluate(const std::string& formula, const CStrMap* names = nullptr) {
    CInt64MathParser parser(names);
    Outcome outcome;
    outcome.value = 12345;
    const char* error = parser.Parse(formula.c_str(), &outcome.value);
    outcome.error = error ? error : "";
    return outcome;
}

// Edges of the number range are part of the contract. A literal too large for 64 bits stops at
// INT64_MAX, while adding 1 to INT64_MAX wraps to INT64_MIN. Dividing the smallest value by -1
// must give that value back, and the remainder 0, although the same division overflows in C++.
TEST(ProducerFormula, PrioritiesAndOperators) {
    // Several rows differ from C. Shifts bind tighter than addition, so 1 + 2 << 3 is 1 + 16 = 17,
    // not 24. A leading minus binds before the power, so -2 ** 2 is 4. Powers group from the left,
    // so 2 ** 3 ** 2 is 8 ** 2 = 64, not 512. A shift count is taken modulo 64, so 1 << 65 shifts
    // by 1 and gives 2.
    const std::pair<const char*, int64_t> cases[] = {{"1 + 2 * 3", 7},
                                                     {"2 ** 3 * 2", 16},
                                                     {"1 + 2 << 3", 17},
                                                     {"5 > 3 && 0", 0},
                                                     {"-2 ** 2", 4},
                                                     {"3 * (-2)", -6},
                                                     {"-7 / 2", -3},
                                                     {"-7 % 2", -1},
                                                     {"1 ? 10 : 20", 10},
                                                     {"0 ? 10 : 20", 20},
                                                     {"sgn(-5)", -1},
                                                     {"SGN(0)", 0},
                                                     {"Neg(4)", -4},
                                                     {"0x10", 16},
                                                     {"0xff & 0x0F | 0x100", 0x10F},
                                                     {"6 ^ 3", 5},
                                                     {"~0", -1},
                                                     {"1 << 65", 2},
                                                     {"-8 >> 1", -4},
                                                     {"2 <> 3", 1},
                                                     {"3 >= 3", 1},
                                                     {"2 <= 1", 0},
                                                     {"0 || 0", 0},
                                                     {"4 = 4", 1},
                                                     {"+5", 5},
                                                     {"99999999999999999999", INT64_MAX},
                                                     {"9223372036854775807 + 1", INT64_MIN},
                                                     {"2 ** 64", INT64_MIN},
                                                     {"2 ** (-1)", 0},
                                                     {"(0 - 9223372036854775807 - 1) / (-1)", INT64_MIN},
                                                     {"(0 - 9223372036854775807 - 1) % (-1)", 0},
                                                     {" \t1\r\n+1", 2},
                                                     {"10 - 2 - 3", 5},
                                                     {"2 ** 3 ** 2", 64}};
    for (const auto& [formula, expected] : cases) {
        const Outcome outcome = Evaluate(formula);
        // The error is compared as well as the value, because a refused formula would otherwise
        // show just as a puzzling 12345.
        EXPECT_EQ(outcome.error, "") << formula;
        EXPECT_EQ(outcome.value, expected) << formula;
    }
}

TEST(ProducerFormula, RefusalsCarryTheirTextAndKeepTheValue) {
    // Small differences decide these rows. A sign straight after an operator is refused, though 3
    // * (-2) passes in the table above. The brackets in )1( are equal in number but in the wrong
    // order. The hex prefix needs a small x: 0X10 is read as 0 followed by the name X10.
    const std::pair<const char*, const char*> cases[] = {{"3 * -2", "#Extra operation!"},
                                                         {"7 / 0", "#Infinity somewhere!"},
                                                         {"7 % 0", "#Infinity somewhere!"},
                                                         {"(1", "#Brackets do not match!"},
                                                         {"1)", "#Brackets do not match!"},
                                                         {")1(", "#Brackets do not match!"},
                                                         {"A", "# A - Unknown function/variable!"},
                                                         {"0X10", "# X10 - Unknown function/variable!"},
                                                         {"1 ; 2", "#Syntax error!"},
                                                         {"1 $ 2", "#Syntax error!"},
                                                         {"1, 2", "#Syntax error!"},
                                                         {"'a'", "#Syntax error!"},
                                                         {"1 # 2", "#Syntax error!"},
                                                         {"1 @ 2", "#Syntax error!"},
                                                         {"\x80", "#Syntax error!"},
                                                         {"1 /* 2", "#Internal error!"},
                                                         {"a := 2", "# a - Unknown function/variable!"},
                                                         {"1 := 2", "#Internal error!"},
                                                         {"1 2", "#Internal error!"},
                                                         {"1 : 2", "#Logical expression error!"},
                                                         {"()", "#Internal error!"},
                                                         {"1 +", "#Extra operation!"},
                                                         {"? 1 : 2", "#Extra operation!"}};
    for (const auto& [formula, expected] : cases) {
        const Outcome outcome = Evaluate(formula);
        EXPECT_EQ(outcome.error, expected) << formula;
        // A refusal must leave the caller's variable as it was, so the preset from Evaluate has to
        // survive.
        EXPECT_EQ(outcome.value, 12345) << formula;
    }
    // Empty and null formulas are the exception to the rule above: they overwrite the value with
    // 0.
    const Outcome empty = Evaluate("");
    EXPECT_EQ(empty.error, "#Invalid formula");
    EXPECT_EQ(empty.value, 0);
    int64_t value = 3;
    CInt64MathParser parser(nullptr);
    EXPECT_STREQ(parser.Parse(nullptr, &value), "#Invalid formula");
    EXPECT_EQ(value, 0);
}

TEST(ProducerFormula, NamesComeFromTheTableAndBuiltInsWin) {
    CStrMap names(sizeof(int64_t));
    const int64_t a = 5, neg = 100, first = 1, second = 2;
    // The map was told the size of one value, and AddString takes the address of such a value
    // along with the name's length.
    names.AddString("A", 1, &a);
    names.AddString("NEG", 3, &neg);
    names.AddString("Twice", 5, &first);
    names.AddString("Twice", 5, &second);
    EXPECT_EQ(Evaluate("A * 2", &names).value, 10);
    // Of two entries with the same name, the first one added wins, so the result is 1 and not 2.
    EXPECT_EQ(Evaluate("Twice", &names).value, 1);
    // The table holds 100 under NEG, yet the built-in function answers, giving -3.
    EXPECT_EQ(Evaluate("NEG(3)", &names).value, -3);
    EXPECT_EQ(Evaluate("a", &names).error, "# a - Unknown function/variable!");
    const void* found = nullptr;
    // The result is the entry's position counted from 0: A is 0, NEG is 1, Twice is 2. A mere
    // prefix of a name is not a match and gives -1.
    EXPECT_EQ(names.FindString("Twice", 5, &found), 2);
    EXPECT_EQ(names.FindString("Twic", 4, &found), -1);
    for (int i = 0; i < 200; ++i) {
        const std::string name = "N" + std::to_string(i);
        const int64_t value = i;
        ASSERT_TRUE(names.AddString(name.c_str(), name.size(), &value));
    }
    // The oldest and the newest of the 200 added names must both still be found: 0 + 199 = 199.
    EXPECT_EQ(Evaluate("N0 + N199", &names).value, 199);

    CStrMap upper(sizeof(int64_t));
    upper.AddString("GAIN", 4, &a);
    CInt64MathParser parser(&upper);
    int64_t value = 0;
    EXPECT_STREQ(parser.Parse("gain", &value), "# gain - Unknown function/variable!");
    // The parser still holds the formula from the failed Parse call. With true as the second
    // argument, the small-letter name now matches the capital GAIN and yields 5.
    EXPECT_EQ(parser.ParseFormula(&value, true), nullptr);
    EXPECT_EQ(value, 5);
}

// Thousands of generated formulas against an independent evaluator written in Python.
TEST(ProducerFormula, AgreesWithAnIndependentEvaluator) {
    std::istringstream lines(PythonScriptOutput("formula_oracle.py", "44 4000"));
    CStrMap names(sizeof(int64_t));
    std::string line;
    while (std::getline(lines, line) && line != "--") {
        // A line such as A=5 splits at position 1. That position also serves as the name's length,
        // so AddString gets the start of the whole line without a copy.
        const size_t equals = line.find('=');
        const int64_t value = std::stoll(line.substr(equals + 1));
        names.AddString(line.c_str(), equals, &value);
    }
    int compared = 0;
    int errors = 0;
    while (std::getline(lines, line)) {
        const size_t separator = line.find('\x1f');
        // Without this stop, npos + 1 would wrap to 0 and the whole line would be taken as the
        // expected answer.
        ASSERT_NE(separator, std::string::npos) << line;
        const std::string formula = line.substr(0, separator);
        const std::string expected = line.substr(separator + 1);
        const Outcome outcome = Evaluate(formula, &names);
        // An expected answer that starts with # is an error text; otherwise it is a decimal
        // number.
        if (expected[0] == '#') {
            ++errors;
            EXPECT_EQ(outcome.error, expected) << formula;
        } else {
            EXPECT_EQ(outcome.error, "") << formula;
            EXPECT_EQ(outcome.value, std::stoll(expected)) << formula;
        }
        ++compared;
    }
    // A script that printed too little would otherwise pass with few or no comparisons. The two
    // bounds below demand that some formulas fail, but fewer than half.
    EXPECT_EQ(compared, 4000);
    EXPECT_GT(errors, 0);
    EXPECT_LT(errors, compared / 2);
}

}  // namespace
