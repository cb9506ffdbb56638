// A simulated card installed as the card driver library's driver for one test.
#pragma once

#include "CardSimulator.h"
#include "LibLightController/LibLightController.h"

#include <gtest/gtest.h>

class SimulatedCardTest : public ::testing::Test
{
protected:
    static std::vector<SimCardSpec> OneCard()
    {
        SimCardSpec card;
        card.path = "/dev/nivra-lc0";
        card.nLocation = (3 << 8) | (0 << 3);
        return {card};
    }

    void SetUp() override
    {
        LibLC_Init();
        LibLC_SetDriverLink(&simulator);
    }

    void TearDown() override
    {
        LibLC_FreeDeviceList();
        LibLC_SetDriverLink(nullptr);
    }

    CardSimulator simulator{OneCard()};
};
