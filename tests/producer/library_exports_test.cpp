#include "producer/producer_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sstream>

namespace {

const std::string kLibrary = std::string(RIDIDOD_BINARY_DIR) + "/bin/NivraLCProducer.cti";

TEST(ProducerLibrary, ExportsOnlyItsCInterface)
{
    std::istringstream symbols(CommandOutput("nm -D --defined-only '" + kLibrary + "'"));
    std::vector<std::string> exported;
    std::string address, kind, name;
    while (symbols >> address >> kind >> name) exported.push_back(name);
    EXPECT_EQ(exported, std::vector<std::string>{"__zorb_safec_error_handle"});

    void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Hook = void (*)(const char*, int, const char*, const char*, int);
    Hook hook = reinterpret_cast<Hook>(dlsym(library, "__zorb_safec_error_handle"));
    ASSERT_NE(hook, nullptr);
    hook("caller.cpp", 1, "Caller", "ZORB_MEMCPY_S", 34);
    EXPECT_EQ(dlsym(library, "_Z22MapInnerErrorToGCErrori"), nullptr);
    dlclose(library);
}

}  // namespace
