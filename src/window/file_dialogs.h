#pragma once

#include <filesystem>
#include <string>

#include "window/file_dialog_rules.h"

class GraphicsDevice;

// In-app choosers drawn in the main window (they work on touch panels and without a desktop),
// answered synchronously. Both start in the folder of the last choice of the process.

// A project (".hmi", ".hmi.json"), an image (images) or a migration package (package, which
// takes precedence). Saving asks before replacing a file and gives a name without one of the
// filter's extensions the default one. Empty when cancelled.
std::filesystem::path ChooseFile(GraphicsDevice& owner, bool save, bool images, bool package);

// A file of the filter's type to open or to save (a report, a recipe exchange file, an export),
// the name field starting with the proposed name.
std::filesystem::path ChooseFileOfType(GraphicsDevice& owner, bool save, FileDialogFilter filter,
                                       std::string proposed_name);

// An existing folder; empty when cancelled.
// A new file of the filter's type (a report): an existing name is refused at once, never replaced.
std::filesystem::path ChooseNewFileOfType(GraphicsDevice& owner, FileDialogFilter filter, std::string proposed_name);

std::filesystem::path ChooseFolder(GraphicsDevice& owner);
