#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/logging/hmi_logger.h"
#include "support/temp_folder.h"

// A test whose logger writes into a fresh folder, so the log files on disk can be read back.
class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override { HmiLogger::Instance().Start(folder_.path()); }
    void TearDown() override { HmiLogger::Instance().Stop(); }

    // Every log file's text as it is on disk now, without stopping the writer.
    std::string LogText() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path() / "logs")) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << file.rdbuf();
            text += content.str();
        }
        return text;
    }

    TempFolder folder_;
};
