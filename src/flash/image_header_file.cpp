#include "flash/image_header_file.h"

#include "platform/file_system.h"

namespace vk {
namespace {

struct OpenErrorRow {
  OpenError error;
  HeaderReadStatus status;
};

const OpenErrorRow kOpenErrors[] = {
    {OpenError::notFound, HeaderReadStatus::notFound},
    {OpenError::isDirectory, HeaderReadStatus::isDirectory},
    {OpenError::accessDenied, HeaderReadStatus::accessDenied},
    {OpenError::other, HeaderReadStatus::readError},
};

struct DescriptionRow {
  HeaderReadStatus status;
  const char* text;
};

const DescriptionRow kDescriptions[] = {
    {HeaderReadStatus::ok, "readable"},
    {HeaderReadStatus::notFound, "no such file"},
    {HeaderReadStatus::isDirectory, "it is a directory"},
    {HeaderReadStatus::accessDenied, "permission denied"},
    {HeaderReadStatus::tooShort, "shorter than the 32-byte header"},
    {HeaderReadStatus::readError, "read error"},
};

HeaderReadStatus statusOf(OpenError error) {
  for (const OpenErrorRow& row : kOpenErrors) {
    if (row.error == error) return row.status;
  }
  return HeaderReadStatus::readError;
}

}  // namespace

HeaderReadStatus readHeaderFromFile(const std::string& path, RomImageHeader* header) {
  InputFile file;
  OpenError error = file.open(path);
  if (error != OpenError::none) return statusOf(error);
  uint8_t bytes[kHeaderSize];
  int64_t got = file.read(bytes, kHeaderSize);
  if (got < 0) return HeaderReadStatus::readError;
  if (got < static_cast<int64_t>(kHeaderSize)) return HeaderReadStatus::tooShort;
  *header = parseImageHeader(bytes);
  return HeaderReadStatus::ok;
}

const char* describeHeaderRead(HeaderReadStatus status) {
  for (const DescriptionRow& row : kDescriptions) {
    if (row.status == status) return row.text;
  }
  return "read error";
}

}  // namespace vk
