#include "operations/image_inspection.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "flash/error_codes.h"
#include "flash/language.h"
#include "operations/printable.h"
#include "platform/file_system.h"

namespace vk {
namespace {

bool readSize(const std::string& path, uint64_t* size) {
  InputFile file;
  return file.open(path) == OpenError::none && file.size(size);
}

// Devices, pipes and FIFOs would be read forever or read as empty: only a
// regular file (or what the header read reports as missing or a directory)
// is opened at all.
bool isSpecialFile(const std::string& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return false;
  return !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status);
}

Verdict failure(ErrorPage page, std::string message) {
  return Verdict{page, std::move(message)};
}

Verdict cannotOpen(const ImageInspection& in, std::string_view reason) {
  return failure(ErrorPage::cannotOpenImage,
                 fmt::format("cannot open ROM image '{}': {}", printable(in.path), reason));
}

std::optional<Verdict> checkReadable(const ImageInspection& in) {
  if (in.specialFile) {
    return cannotOpen(in, "not a regular file (a device, pipe or FIFO); save the image to a file");
  }
  if (in.headerStatus != HeaderReadStatus::ok) {
    return cannotOpen(in, describeHeaderRead(in.headerStatus));
  }
  if (!in.checksum.opened) return cannotOpen(in, describeHeaderRead(HeaderReadStatus::readError));
  if (!carriesStartBlock(in.sizeBytes)) {
    return cannotOpen(in, fmt::format("{} bytes is too small to carry a start block (at least {})",
                                      in.sizeBytes, kBodyFileOffset));
  }
  return std::nullopt;
}

std::optional<Verdict> checkChecksum(const ImageInspection& in) {
  const ChecksumResult& sum = in.checksum;
  if (!sum.bufferObtained) return failure(ErrorPage::checksum, "no memory for the checksum buffer");
  if (sum.checksumText.empty()) {
    return failure(ErrorPage::checksum,
                   fmt::format("'{}' has no checksum text in its header", printable(in.path)));
  }
  if (!sum.storedIsHex) {
    return failure(ErrorPage::checksum,
                   fmt::format("checksum text \"{}\" of '{}' is not hexadecimal",
                               printable(sum.checksumText), printable(in.path)));
  }
  if (!sum.valid()) {
    return failure(ErrorPage::checksum,
                   fmt::format("checksum mismatch in '{}': stored {:04X}, computed {:04X}",
                               printable(in.path), sum.stored, sum.computed));
  }
  return std::nullopt;
}

std::optional<Verdict> checkModelAndSize(const ImageInspection& in) {
  if (!sameModelId(in.header.modelId, kSupportedModelId)) {
    return failure(ErrorPage::incompatibleImage,
                   fmt::format("'{}' is made for model \"{}\", not the {}", printable(in.path),
                               printable(in.header.modelId), kSupportedModelId));
  }
  if (in.flashMB && !in.fits) {
    return failure(ErrorPage::imageTooLarge,
                   fmt::format("'{}' ({} bytes) is too large for a {} MB flash", printable(in.path),
                               in.sizeBytes, *in.flashMB));
  }
  return std::nullopt;
}

}  // namespace

bool carriesStartBlock(uint64_t sizeBytes) {
  return sizeBytes >= kBodyFileOffset;
}

ImageInspection inspectImage(const std::string& path, std::optional<unsigned> flashMB) {
  ImageInspection out;
  out.path = path;
  out.flashMB = flashMB;
  out.specialFile = isSpecialFile(path);
  if (out.specialFile) return out;  // never opened: it could block or never end
  out.headerStatus = readHeaderFromFile(path, &out.header);
  if (out.headerStatus != HeaderReadStatus::ok) return out;
  if (const LanguageInfo* language = findLanguage(out.header.languageCode)) {
    out.languageName = language->englishName;
  }
  if (!readSize(path, &out.sizeBytes)) {
    out.headerStatus = HeaderReadStatus::readError;
    return out;
  }
  out.checksum = computeImageChecksum(path);
  if (flashMB) out.fits = imageFitsFlash(out.sizeBytes, static_cast<uint8_t>(*flashMB));
  return out;
}

Verdict judge(const ImageInspection& in) {
  using Check = std::optional<Verdict> (*)(const ImageInspection&);
  for (Check check : {checkReadable, checkChecksum, checkModelAndSize}) {
    if (std::optional<Verdict> verdict = check(in)) return *verdict;
  }
  return Verdict{};
}

}  // namespace vk
