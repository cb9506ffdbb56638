/*
 * Checks the built producer library from outside, first through the symbol table that nm prints
 * and then by loading it, so that a symbol exported by accident or a missing hook fails the test.
 */
#include "producer/producer_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <algorithm>
#include <sstream>

namespace {

const std::string kLibrary = std::string(RIDIDOD_BINARY_DIR) + "/bin/NivraLCProducer.cti";

TEST(ProducerLibrary, ExportsOnlyItsCInterface) {
    // Limiting nm to defined symbols gives each line an address, a kind and a name; undefined ones
    // have no address and would upset the reading in threes.
    std::istringstream symbols(CommandOutput("nm -D --defined-only '" + kLibrary + "'"));
    std::vector<std::string> exported;
    std::string address, kind, name;
    while (symbols >> address >> kind >> name) exported.push_back(name);
    // The GenTL functions and the safe-C hook; nothing else.
    EXPECT_EQ(exported.size(), 69u);
    EXPECT_NE(std::find(exported.begin(), exported.end(), "__zorb_safec_error_handle"), exported.end());
    for (const std::string& name : exported)
        EXPECT_TRUE(name == "__zorb_safec_error_handle" || name.rfind("GC", 0) == 0 || name.rfind("TL", 0) == 0 ||
                    name.rfind("IF", 0) == 0 || name.rfind("Dev", 0) == 0 || name.rfind("DS", 0) == 0 ||
                    name.rfind("Event", 0) == 0)
            << name;

    // RTLD_NOW resolves the functions at load time, so an unresolved one fails here and not at a
    // later call.
    void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Hook = void (*)(const char*, int, const char*, const char*, int);
    Hook hook = reinterpret_cast<Hook>(dlsym(library, "__zorb_safec_error_handle"));
    ASSERT_NE(hook, nullptr);
    hook("caller.cpp", 1, "Caller", "ZORB_MEMCPY_S", 34);
    // A mangled C++ name must not be found, as internal functions stay hidden.
    EXPECT_EQ(dlsym(library, "_Z22MapInnerErrorToGCErrori"), nullptr);
    dlclose(library);
}

}  // namespace
