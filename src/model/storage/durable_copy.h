#pragma once

#include <filesystem>

// Copies a file to a name that must not exist yet (never overwriting, never writing through a
// link) and forces the copy to disk, so a committed backup holds real bytes after a power cut.
// The copy gets exactly `permissions`. False when anything fails; a partly written destination is
// then removed.
bool CopyFileToNewDurably(const std::filesystem::path& source, const std::filesystem::path& destination,
                          unsigned permissions);
