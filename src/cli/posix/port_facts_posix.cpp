#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/port_diagnosis.h"

namespace vk::cli {

PortFacts probePort(const std::string& name) {
  PortFacts facts;
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) {
    facts.exists = false;
    return facts;
  }
  facts.regularFile = S_ISREG(info.st_mode);
  facts.directory = S_ISDIR(info.st_mode);
  facts.permitted = access(name.c_str(), R_OK | W_OK) == 0 || errno != EACCES;
  if (const struct group* owner = getgrgid(info.st_gid)) facts.group = owner->gr_name;
  return facts;
}

}  // namespace vk::cli
