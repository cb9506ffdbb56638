/*
 * Gives a test its own directory under the system's temporary folder, named by process id and test
 * name, emptied on construction and deleted with its contents on destruction.
 */
#pragma once

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

// A fresh folder per test, removed afterwards.
class NamedTestFolder {
public:
    // Needs a running test: outside one, GoogleTest's current_test_info() is null and there is no
    // name to read.
    NamedTestFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("rididod-window-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~NamedTestFolder() { std::filesystem::remove_all(path_); }

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path Touch(const std::string& relative) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return file;
    }

private:
    std::filesystem::path path_;
};
