// The connection setting in the Windows registry under HKEY_USERS.
#include <windows.h>

#include "patch/connect_types.h"

namespace vk {
namespace {

class Win32Registry : public ConnectTypesRegistry {
 public:
  bool setUserDword(const std::string& subKey, const std::string& name, uint32_t value) override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_USERS, subKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
      return false;
    }
    DWORD data = value;
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                   sizeof data);
    RegCloseKey(key);
    return true;
  }
};

}  // namespace

std::unique_ptr<ConnectTypesRegistry> makePlatformConnectTypesRegistry() {
  return std::make_unique<Win32Registry>();
}

}  // namespace vk
