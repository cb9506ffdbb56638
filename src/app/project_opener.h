#pragma once

#include <filesystem>
#include <string>

class RuntimeHmi;

// Opens a project file into `hmi`. The file is read and checked as a whole in a temporary
// instance; only when every check passed does `hmi` stop its communication lanes, drop the
// previous project's runtime state and take the new model. False with one Chinese message in
// `error`, and nothing of `hmi` changed: model, undo history, login and communication stay.
bool OpenProjectFile(RuntimeHmi& hmi, const std::filesystem::path& file, std::string& error);
