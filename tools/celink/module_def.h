// The module definition: what the library is called, its entry point, what it
// exports and what it imports by ordinal.
//
//   LIBRARY VkExample.dll
//   ENTRY DllMain
//   BASE 0x10000000          (optional)
//   EXPORTS
//     FunctionName
//   IMPORTS COREDLL.dll
//     Sleep @496
//
// Blank lines and lines starting with '#' or ';' are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace celink {

struct OrdinalImport {
  std::string dll;
  std::string symbol;
  uint16_t ordinal = 0;
};

struct ModuleDef {
  std::string library;
  std::string entry;
  uint32_t imageBase = 0;  // 0: the default base
  std::vector<std::string> exports;
  std::vector<OrdinalImport> imports;
};

bool parseModuleDef(const std::string& text, ModuleDef& out, std::string& error);

}  // namespace celink
