// POSIX desktops have no registry: no account key ever opens.
#include "patch/connect_types.h"

namespace vk {
namespace {

class NoRegistry : public ConnectTypesRegistry {
 public:
  bool setUserDword(const std::string&, const std::string&, uint32_t) override { return false; }
};

}  // namespace

std::unique_ptr<ConnectTypesRegistry> makePlatformConnectTypesRegistry() {
  return std::make_unique<NoRegistry>();
}

}  // namespace vk
