/*
 * Checks the producer's status and info helpers by calling them directly, without loading the
 * library or starting a simulator. The first tests cover how internal codes become GenTL errors,
 * the texts for them, and the last error kept per thread. The others cover the writers that return
 * an info value with its type and size. Both groups share the GenTL size convention: a null buffer
 * asks for the size, and a short one is refused. Tests that depend on the thread's last error set
 * it themselves first.
 */
#include "InfoValueWriters.h"
#include "InnerStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

TEST(ProducerStatus, InternalCodesTranslateToGenTLErrors) {
    // Internal code on the left, expected result on the right. Several internal codes may share
    // one result, as 0x80000001 and 0x80000022 both give -1003, so the translation cannot be
    // reversed. The left side is unsigned so that values from 0x80000000 up can be written
    // plainly.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0},
                                                  {0x80000000, -1006},
                                                  {0x80000001, -1003},
                                                  {0x80000022, -1003},
                                                  {0x80000003, -1002},
                                                  {0x8000004B, -1009},
                                                  {0x8000001F, -1020},
                                                  {0x80000007, -1008},
                                                  {0x80000016, -1016},
                                                  {0x80000018, -1021},
                                                  {0x8000000F, -1010},
                                                  {0x8000004C, -1010},
                                                  {0x80000028, -1004},
                                                  {0x80000011, -1014},
                                                  {0x80000045, -1013},
                                                  {0x80000048, -1011},
                                                  {0x80000043, -1015},
                                                  {0x80000046, -1005},
                                                  {0x80000047, -1022},
                                                  {0x800000FE, -1001},
                                                  // Unlisted codes pass unchanged.
                                                  {0x80000009, static_cast<int32_t>(0x80000009)},
                                                  {0x80000002, static_cast<int32_t>(0x80000002)},
                                                  {0x80000400, static_cast<int32_t>(0x80000400)},
                                                  {0x800000FF, static_cast<int32_t>(0x800000FF)},
                                                  {static_cast<uint32_t>(-1007), -1007},
                                                  {static_cast<uint32_t>(-1012), -1012},
                                                  {5, 5}};
    for (const auto& [inner, expected] : cases)
        EXPECT_EQ(MapInnerErrorToGCError(static_cast<int32_t>(inner)), expected) << std::hex << inner;
}

TEST(ProducerStatus, ErrorTextsAreReturnedByteForByte) {
    EXPECT_STREQ(GetGCErrorText(0), "Operation was successful, No error occurred");
    EXPECT_STREQ(GetGCErrorText(-1002), "Module or resource not initialized");
    // The words run together are part of the expected text, which is compared byte for byte;
    // adding the spaces here would make the test fail.
    EXPECT_STREQ(GetGCErrorText(-1022),
                 "The required operation cannot be executed because the responsiblemodule/entity is busy executing "
                 "actions that cannot be performedconcurrently with the requested operation");
    EXPECT_STREQ(GetGCErrorText(static_cast<int32_t>(0x80000402)), "Upgrading is already in process");
    // A code without a text of its own gets this fallback and not a null pointer.
    EXPECT_STREQ(GetGCErrorText(-1023), "Unknown error");
}

TEST(ProducerStatus, LastErrorIsPerThreadAndStartsNotInitialised) {
    // Sets a status different from the initial one, so that a variable shared between threads
    // would show up in the new thread's answer.
    SetThreadLastError(NIVRA_ERR_PARAMETER);
    int32_t other = 0;
    // The join comes before other is read, so the read cannot race with the thread's write.
    std::thread([&] { other = GetThreadLastError(); }).join();
    EXPECT_EQ(other, NIVRA_ERR_NOT_INITIALIZED);
    EXPECT_EQ(GetThreadLastError(), NIVRA_ERR_PARAMETER);

    // 7 is not a status any check here expects, so a call that leaves code alone can be told from
    // one that writes it.
    GC_ERROR code = 7;
    size_t size = 0;
    std::thread([&] {
        char text[64];
        size = sizeof(text);
        EXPECT_EQ(NIVRA_GenTL_GCGetLastError(true, &code, text, &size), 0);
        EXPECT_STREQ(text, "Module or resource not initialized");
    }).join();
    EXPECT_EQ(code, -1002);
    // The size counts the ending zero: 34 characters give 35.
    EXPECT_EQ(size, strlen("Module or resource not initialized") + 1);
}

TEST(ProducerStatus, GetLastErrorSizeQueryAndShortBuffer) {
    SetThreadLastError(NIVRA_ERR_PARAMETER);
    // The text for -1009 has 56 characters, so 57 bytes are needed.
    const size_t needed = strlen(GetGCErrorText(-1009)) + 1;
    GC_ERROR code = 7;
    size_t size = 0;
    // A null buffer asks for the size alone: size becomes 57 while code keeps its 7.
    EXPECT_EQ(NIVRA_GenTL_GCGetLastError(true, &code, nullptr, &size), 0);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(code, 7);

    char text[128] = "untouched";
    // One byte short, 56 for 57. The call must refuse without touching code, text or size; size is
    // not raised to the needed value, unlike in SetStringValue below.
    size = needed - 1;
    EXPECT_EQ(NIVRA_GenTL_GCGetLastError(true, &code, text, &size), NIVRA_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed - 1);
    EXPECT_EQ(code, 7);
    EXPECT_STREQ(text, "untouched");

    size = sizeof(text);
    EXPECT_EQ(NIVRA_GenTL_GCGetLastError(true, &code, text, &size), 0);
    EXPECT_EQ(code, -1009);
    EXPECT_STREQ(text, "One of the parameter given was not valid or out of range");
    // The refused call above returned a different status, yet the stored one is still the value
    // set at the start, so neither failed nor successful queries replace it.
    EXPECT_EQ(GetThreadLastError(), NIVRA_ERR_PARAMETER) << "the query leaves the last status alone";

    // With false as the first argument the answer is not initialised, although the pointers are
    // good. The next two calls pass true and show that code and size are both required.
    EXPECT_EQ(NIVRA_GenTL_GCGetLastError(false, &code, text, &size), NIVRA_ERR_NOT_INITIALIZED);
    EXPECT_EQ(NIVRA_GenTL_GCGetLastError(true, nullptr, text, &size), NIVRA_ERR_PARAMETER);
    EXPECT_EQ(NIVRA_GenTL_GCGetLastError(true, &code, text, nullptr), NIVRA_ERR_PARAMETER);
}

TEST(ProducerInfoValues, SizeQueryShortBufferAndCopy) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(SetStringValue(&type, nullptr, &size, "card"), 0);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    // Four characters and the ending zero.
    EXPECT_EQ(size, 5u);
    char text[8] = {};
    // Zero room with a real buffer is a parameter error, not a buffer that is too small.
    size = 0;
    EXPECT_EQ(SetStringValue(&type, text, &size, "card"), NIVRA_ERR_PARAMETER);
    // One byte short for "card". Type and size are still written, so the caller learns it needs 5,
    // but the buffer stays empty.
    size = 4;
    type = 0;
    EXPECT_EQ(SetStringValue(&type, text, &size, "card"), NIVRA_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_STREQ(text, "");
    size = sizeof(text);
    EXPECT_EQ(SetStringValue(&type, text, &size, "card"), 0);
    EXPECT_STREQ(text, "card");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(SetStringValue(&type, text, &size, nullptr), NIVRA_ERR_PARAMETER);
    // A null buffer is allowed as a size query, so it is the null type pointer that makes this
    // call fail; in the next call it is the null size pointer.
    EXPECT_EQ(SetInt32Value(nullptr, nullptr, &size, 1), NIVRA_ERR_PARAMETER);
    EXPECT_EQ(SetInt32Value(&type, nullptr, nullptr, 1), NIVRA_ERR_PARAMETER);
}

TEST(ProducerInfoValues, EachWriterWritesItsTypeAndWidth) {
    unsigned char buffer[16];
    INFO_DATATYPE type = 0;
    size_t size = sizeof(buffer);
    // Serves only as something to point at: the pointer writer is checked on the address, not on
    // this value.
    const int marker = 0x12345678;
    struct Case {
        int32_t status;
        INFO_DATATYPE type;
        size_t size;
    };
    // Resets size to the full 16 bytes for each writer, because the one before left its own width
    // there. The cleared buffer keeps old bytes from matching, which also means a value of zero
    // would prove nothing; the values passed are all nonzero.
    auto run = [&](auto writer, auto value) {
        size = sizeof(buffer);
        memset(buffer, 0, sizeof(buffer));
        const int32_t status = writer(&type, buffer, &size, value);
        EXPECT_EQ(memcmp(buffer, &value, sizeof(value)), 0);
        return Case{status, type, size};
    };
    // The calls share type, size and buffer. That works because a braced list is evaluated from
    // left to right and each call returns its results as a copy. The explicit types choose the
    // width compared: -5 as int64_t has eight nonzero bytes, so a write of four would be noticed.
    const Case cases[] = {run(SetInt32Value, int32_t{-5}),  run(SetInt64Value, int64_t{-5}),
                          run(SetUInt64Value, uint64_t{5}), run(SetPtrValue, static_cast<const void*>(&marker)),
                          run(SetBool8Value, uint8_t{1}),   run(SetSizeTValue, size_t{9})};
    // Type number and width, in the same order as cases; a new writer needs an entry in both lists
    // and a higher loop bound. The numbers are written out so that a changed constant fails the
    // test. The width 8 for pointer and size_t assumes a 64-bit build.
    const std::pair<INFO_DATATYPE, size_t> expected[] = {{5, 4}, {7, 8}, {8, 8}, {10, 8}, {11, 1}, {12, 8}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cases[i].status, 0);
        EXPECT_EQ(cases[i].type, expected[i].first);
        EXPECT_EQ(cases[i].size, expected[i].second);
    }
}

}  // namespace
