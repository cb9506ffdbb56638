#pragma once

#include <filesystem>
#include <memory>

class HmiVisionClient;
class RuntimeHmi;

namespace hmi::platform {
class TextureFactory;
}

// The vision client of the composed program, its host reaching the runtime and the display
// through the application object.
std::unique_ptr<HmiVisionClient> MakeVisionClient(RuntimeHmi& hmi, const std::filesystem::path& program_folder,
                                                  const std::filesystem::path& data_folder,
                                                  hmi::platform::TextureFactory& textures);
