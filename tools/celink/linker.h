// Links one ARM relocatable object into a DLL image: places its sections,
// adds the import thunks and tables, the exports, the version resource and
// the base relocations, and resolves every relocation.
#pragma once

#include <string>

#include "elf_object.h"
#include "module_def.h"
#include "pe_image.h"
#include "version_info.h"

namespace celink {

// `version` may be null (no resource section). False, with `error`, when the
// object cannot be linked (unknown section kind, undefined symbol, ...).
bool linkImage(const ElfObject& object, const ModuleDef& def, const VersionInfo* version,
               PeImage& out, std::string& error);

}  // namespace celink
