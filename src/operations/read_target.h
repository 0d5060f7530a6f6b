// The file a flash read goes to, and the mark beside it ("<file>.part")
// that names the range while the file is incomplete, so `--resume` goes on
// only with the read that made the file, from the byte after its last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "operations/flash_range.h"

namespace vk {

std::string partMarkPathFor(const std::string& outPath);

// Prepares `outPath` before anything is sent: a new read truncates it (so an
// unwritable path shows now) and writes the mark; a resumed one checks the
// mark against `range` and returns the bytes already there. Nothing (and
// the reason) when the file cannot be used.
std::optional<uint64_t> prepareReadTarget(const std::string& outPath, const FlashRange& range,
                                          bool resume, std::string* problem);

// The read is whole: the mark goes.
void completeReadTarget(const std::string& outPath);

}  // namespace vk
