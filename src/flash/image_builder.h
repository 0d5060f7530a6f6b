// A deterministic ROM image generator for tests, benchmarks, the demo and the
// virtual handheld. The file is streamed through a bounded buffer, so images of
// hundreds of megabytes are written without holding them in memory; its
// checksum is valid by construction unless a wrong one is asked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "flash/rom_image_header.h"

namespace vk {

struct ImageRecipe {
  std::string modelId = "Zq Lumo q7150";  // at most 13 characters
  std::string languageCode = "ENG";       // at most 3 characters
  std::string versionText = "1.00.00";    // at most 7 characters
  uint64_t totalSize = 2 * 1048576;       // bytes, header included (at least 32)
  uint64_t seed = 1;                      // selects the contents after the header
  bool badChecksum = false;               // store a checksum that does not match
};

enum class BuildStatus { ok, fieldTooLong, tooSmall, cannotWrite };

// Writes the image described by `recipe` to `path` and stores the checksum
// written into its header in `*checksum` (when not null).
BuildStatus buildImage(const std::string& path, const ImageRecipe& recipe,
                       uint16_t* checksum = nullptr);

// A short English phrase for a failed build.
const char* describeBuild(BuildStatus status);

// The header of `recipe` with `checksum` as four upper-case hex digits.
// Separators are '-' (bytes 13, 17, 25) and the last two bytes are spaces;
// shorter fields are padded with zero bytes.
std::array<uint8_t, kHeaderSize> makeImageHeader(const ImageRecipe& recipe, uint16_t checksum);

// The contents the generator writes at file offsets [offset, offset + count)
// for `seed` (the header bytes excepted): callers can check what reached the
// flash without keeping the file.
void fillImageContent(uint64_t seed, uint64_t offset, uint8_t* out, size_t count);

}  // namespace vk
