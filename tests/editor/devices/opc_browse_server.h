/*
 * Runs one OPC UA server for a whole test suite and gives the tests a device record that points at
 * it, plus a bounded wait for a browse to end. The suite setup builds in a fixed order: temporary
 * folder, configuration directory, identity, server. The teardown goes backwards, so the folder is
 * deleted last.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/devices/opc_browse_task.h"
#include "model/records/enumerations.h"
#include "opcua/opcua_test_peer.h"
#include "support/scoped_environment_variable.h"

// One node-opcua server for the suite, and a device that reaches it.
class OpcBrowseTaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string;
        // afterwards it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "rididod-opc-browse-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = new std::filesystem::path(pattern);
        // Set before the identity and the server are made, so a lookup of the configuration
        // directory from here on lands in the temporary folder.
        config_home_ = new ScopedEnvironmentVariable("XDG_CONFIG_HOME", (*folder_ / "config").string());
        identity_ = new TestIdentity(MakeTestIdentity(kTestApplicationUri));
        server_ = new OpcUaTestServer(*identity_);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete identity_;
        delete config_home_;
        std::filesystem::remove_all(*folder_);
        delete folder_;
    }
    void SetUp() override { ASSERT_TRUE(server_->ready()) << "node-opcua server did not start"; }

    static HmiDevice Device() {
        HmiDevice device;
        device.id = 6;
        device.transport = kHmiTransportOpcUa;
        device.driver_id = "opcua.standard";
        device.host = "127.0.0.1";
        // The port comes from the running server, so a device can be made only after the suite
        // setup.
        device.tcp_port = server_->port();
        device.timeout_ms = 1000;
        device.poll_ms = 50;
        device.opc_allow_unsecured = true;
        return device;
    }

    // Polls as the GUI thread does, without waiting on the task.
    static hmi::OpcBrowseResult Finish(OpcBrowseTask& task) {
        // 3000 polls with 10 ms between them give a browse about 30 seconds.
        for (int i = 0; i < 3000; ++i) {
            if (auto result = task.TakeResult()) return *result;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // ADD_FAILURE is used because the fatal assertions need a void function; the test goes on
        // with an empty result.
        ADD_FAILURE() << "browse did not end";
        return {};
    }

    inline static std::filesystem::path* folder_ = nullptr;
    inline static ScopedEnvironmentVariable* config_home_ = nullptr;
    inline static TestIdentity* identity_ = nullptr;
    inline static OpcUaTestServer* server_ = nullptr;
};
