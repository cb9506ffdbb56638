#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "model/records/enumerations.h"
#include "model/records/tag_record.h"
#include "shell/workbench/workbench_sandbox.h"
#include "vision/hmi_vision_link.h"

// Starts the stand-in vision program on the channels of the folder: it publishes the vision
// project "线体A" with the parameter "param.exposure" at 12.5. The sandbox stops it.
inline ::testing::AssertionResult StartStandInVision(WorkbenchSandbox& sandbox, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    sandbox.StartProgram(FAKE_VISION_PROGRAM, {HmiVisionLink::ChannelKey(folder.string()), "normal"});
    if (WaitUntil([&] { return sandbox.output().find("READY") != std::string::npos; }, kProgramStepLimit))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the stand-in vision program did not start: " << sandbox.output();
}

// The project's writable tag on that parameter.
inline HmiTag ExposureParameterTag(int id) {
    HmiTag exposure;
    exposure.id = id;
    exposure.name = "曝光";
    exposure.source = kHmiSourceVisionParameter;
    exposure.address = "param.exposure";
    exposure.value_type = kHmiValueFloat32;
    exposure.writable = true;
    return exposure;
}
