/*
 * Gives each file-system test a private directory under the system's temporary folder: SetUp
 * empties and creates it, TearDown deletes it. The process id, suite name and test name together
 * form the directory's name, which keeps parallel processes apart. root() is empty until SetUp has
 * run, so a derived fixture with its own SetUp must call this one first.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh folder per test (tests run as parallel processes), removed afterwards.
class StorageTestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("rididod-storage-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        // The overload taking an error code does not throw, so a failed removal cannot fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }

    static void WriteText(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream input(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    }

    // A file of the given size without writing its bytes (sparse, reads as zeros).
    static void MakeSizedFile(const std::filesystem::path& path, std::uintmax_t size) {
        // resize_file needs an existing file, and truncating first makes old bytes read as zeros
        // too.
        WriteText(path, "");
        std::filesystem::resize_file(path, size);
    }

    static std::vector<std::string> Names(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator promises no order; sorting lets tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path root_;
};
