#include "cli/common_options.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "flash/language.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

std::string languageCodes() {
  std::string text;
  for (const LanguageInfo& row : kLanguages) {
    if (!text.empty()) text += ", ";
    text += row.code;
  }
  return text;
}

std::string checkPositiveFactor(std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  bool number = !text.empty() && end == text.c_str() + text.size();
  if (number && std::isfinite(value) && value > 0) return {};
  return fmt::format("must be a number greater than 0, not '{}'", printable(text));
}

std::string checkNotEmpty(std::string& text) {
  return text.empty() ? "must not be empty" : "";
}

std::string checkWholeNumber(std::string& text) {
  bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  return digits ? ""
                : fmt::format("must be a whole number without a sign, not '{}'", printable(text));
}

std::string checkLanguageCode(std::string& text) {
  if (findLanguage(text) != nullptr) return {};
  return fmt::format("'{}' is not a language code (one of {})", printable(text), languageCodes());
}

std::string checkFlashNumber(std::string& text) {
  if (parseFlashNumber(text)) return {};
  return fmt::format(
      "must be a hexadecimal number with 0x (0x20000) or a decimal one (131072) below 2^32, "
      "not '{}'",
      printable(text));
}

}  // namespace

const CLI::Validator kPositiveFactor{checkPositiveFactor, "FACTOR>0"};
const CLI::Validator kNotEmpty{checkNotEmpty, ""};
const CLI::Validator kWholeNumber{checkWholeNumber, ""};
const CLI::Validator kLanguageCode{checkLanguageCode, ""};
const CLI::Validator kFlashNumber{checkFlashNumber, "NUMBER"};

void addImageArgument(CLI::App* command, std::string& path) {
  command->add_option("IMAGE", path, "The ROM image file (*.nbf)")->required()->type_name("IMAGE");
}

void addFlashSizeOption(CLI::App* command, int& flashMB) {
  command
      ->add_option("--flash-mb", flashMB,
                   "The handheld's flash size in MB: the image must fit it (the bootloader "
                   "does not report it)")
      ->type_name("MB")
      ->check(CLI::Range(1u, kLargestFlashMB));
}

void addLogOption(CLI::App* command, std::string& path) {
  command
      ->add_option("--log", path,
                   "Append the result (date, command, outcome, the JSON fields) to FILE")
      ->type_name("FILE")
      ->check(kNotEmpty);
}

}  // namespace vk::cli
