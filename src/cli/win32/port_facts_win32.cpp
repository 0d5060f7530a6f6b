#include <windows.h>

#include "cli/port_diagnosis.h"

namespace vk::cli {

// Port names are devices, not files: only a name that is a file or a folder
// tells more than the open status does.
PortFacts probePort(const std::string& name) {
  PortFacts facts;
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
  facts.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regularFile = !facts.directory;
  return facts;
}

}  // namespace vk::cli
