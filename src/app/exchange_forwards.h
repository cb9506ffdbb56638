#pragma once

#include <filesystem>
#include <string>

class RuntimeHmi;
struct HmiWidget;

// The component functions as callers outside the exchange still call them, with the application
// object; each hands the exchange the model, the library state and the program's port.
bool ExportComponentFile(RuntimeHmi& model, const std::filesystem::path& file, std::string& message);
bool InsertComponent(RuntimeHmi& model, const std::filesystem::path& file, float x, float y,
                     const std::string& link_source, std::string& message);
bool InsertComponentFile(RuntimeHmi& model, const std::filesystem::path& file, float x, float y,
                         std::string& message);
void ComponentFileAction(RuntimeHmi& model, bool save, bool& modified);
void DrawComponentLinkSection(RuntimeHmi& hmi, HmiWidget& widget, bool& modified);
