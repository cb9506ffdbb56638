// A simulated card installed as the card driver library's driver for one test.
#pragma once

#include "CardSimulator.h"
#include "DriverLayer/LightController/DriverProxy.h"
#include "LibLightController/LibLightController.h"

#include <gtest/gtest.h>

class SimulatedCardTest : public ::testing::Test {
protected:
    static std::vector<SimCardSpec> OneCard() {
        SimCardSpec card;
        card.path = "/dev/nivra-lc0";
        card.nLocation = (3 << 8) | (0 << 3);
        return {card};
    }

    void SetUp() override {
        LibLC_Init();
        LibLC_SetDriverLink(&simulator);
    }

    void TearDown() override {
        LibLC_FreeDeviceList();
        LibLC_SetDriverLink(nullptr);
    }

    CardSimulator simulator{OneCard()};
};

// The simulated card opened through the driver objects, on one port.
class OpenPortTest : public SimulatedCardTest {
protected:
    explicit OpenPortTest(int nPort) : m_nPort(nPort) {}

    void SetUp() override {
        SimulatedCardTest::SetUp();
        ASSERT_EQ(lib.Init(), 0);
        ASSERT_EQ(lib.UpdateDeviceList(), 1);
        ASSERT_EQ(device.Init(lib.GetDevice(0)), 0);
        ASSERT_EQ(port.Init(&device, m_nPort), 0);
    }

    // Whatever runs on the port is closed first.
    void ClosePort() {
        port.DeInit();
        device.DeInit();
    }

    void TearDown() override {
        ClosePort();
        lib.DeInit();
        SimulatedCardTest::TearDown();
    }

    CDriverLib lib;
    CDriverDevice device;
    CDriverPort port;

private:
    int m_nPort;
};
