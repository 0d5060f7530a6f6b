#include "cli/image_inspection.h"

#include <fmt/format.h>

#include "flash/error_codes.h"
#include "flash/language.h"
#include "platform/file_system.h"

namespace vk::cli {
namespace {

bool readSize(const std::string& path, uint64_t* size) {
  InputFile file;
  return file.open(path) == OpenError::none && file.size(size);
}

Verdict failure(ErrorPage page, std::string message) {
  return Verdict{exitCodeOf(page), std::move(message)};
}

}  // namespace

ImageInspection inspectImage(const std::string& path, std::optional<unsigned> flashMB) {
  ImageInspection out;
  out.path = path;
  out.flashMB = flashMB;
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
  if (in.headerStatus != HeaderReadStatus::ok || !in.checksum.opened) {
    HeaderReadStatus cause =
        in.headerStatus != HeaderReadStatus::ok ? in.headerStatus : HeaderReadStatus::readError;
    return failure(ErrorPage::cannotOpenImage, fmt::format("cannot open ROM image '{}': {}",
                                                           in.path, describeHeaderRead(cause)));
  }
  if (!in.checksum.bufferObtained) {
    return failure(ErrorPage::checksum, "no memory for the checksum buffer");
  }
  if (!in.checksum.storedIsHex) {
    return failure(ErrorPage::checksum,
                   fmt::format("checksum text \"{}\" of '{}' is not hexadecimal",
                               in.checksum.checksumText, in.path));
  }
  if (!in.checksum.valid()) {
    return failure(ErrorPage::checksum,
                   fmt::format("checksum mismatch in '{}': stored {:04X}, computed {:04X}", in.path,
                               in.checksum.stored, in.checksum.computed));
  }
  if (in.flashMB && !in.fits) {
    return failure(ErrorPage::imageTooLarge,
                   fmt::format("'{}' ({} bytes) is too large for a {} MB flash", in.path,
                               in.sizeBytes, *in.flashMB));
  }
  return Verdict{};
}

}  // namespace vk::cli
