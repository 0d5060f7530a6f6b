// Options that several commands share, so that `--help` names each kind of
// value the same way everywhere, and the checks that make bad values usage
// errors with a readable reason.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "operations/flash_range.h"

namespace vk::cli {

constexpr const char* kJsonHelp = "Print the result as one JSON object on stdout";

// The positional IMAGE: a ROM image file (*.nbf).
void addImageArgument(CLI::App* command, std::string& path);
// --flash-mb MB, 1..255; `flashMB` stays -1 when it is not given.
void addFlashSizeOption(CLI::App* command, int& flashMB);

// --log FILE of a command that writes to the handheld: the command's result
// is appended to FILE.
void addLogOption(CLI::App* command, std::string& path);

// A finite number greater than 0.
extern const CLI::Validator kPositiveFactor;
// Not an empty text.
extern const CLI::Validator kNotEmpty;
// A whole number without a sign.
extern const CLI::Validator kWholeNumber;
// A language code of the table (any case).
extern const CLI::Validator kLanguageCode;
// A flash address or length (ADDR and LEN): hexadecimal with 0x or decimal.
extern const CLI::Validator kFlashNumber;

}  // namespace vk::cli
