// Writes a linked image as a PE32 file: a Windows CE GUI DLL for ARM.
#pragma once

#include "byte_buffer.h"
#include "pe_image.h"

namespace celink {

Bytes writePeImage(const PeImage& image);

}  // namespace celink
