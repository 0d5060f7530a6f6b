// The synchronisation service's connection setting: "ConnectTypesAllowed"
// = 12 (a 32-bit number) under the first administrator account of a fixed
// list whose key opens, HKEY_USERS\<account>\Software\Microsoft\Windows CE
// Services. Written after a serial handshake on Windows NT 3.x/4.x desktops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vk {

// The registry as the setting needs it: one key under HKEY_USERS.
class ConnectTypesRegistry {
 public:
  virtual ~ConnectTypesRegistry() = default;
  // Opens HKEY_USERS\`subKey` with all access rights and sets its 32-bit
  // value `name`; false when the key does not open.
  virtual bool setUserDword(const std::string& subKey, const std::string& name, uint32_t value) = 0;
};

// The platform's registry (POSIX has none: no key ever opens).
std::unique_ptr<ConnectTypesRegistry> makePlatformConnectTypesRegistry();

constexpr std::string_view kConnectTypesKeySuffix = "\\Software\\Microsoft\\Windows CE Services";
constexpr std::string_view kConnectTypesValue = "ConnectTypesAllowed";
constexpr uint32_t kConnectTypesAllowed = 12;
constexpr size_t kAdministratorAccounts = 10;

// The account identifiers, in the order they are tried.
extern const std::string_view kAdministratorSids[kAdministratorAccounts];

// Sets the value under the first account whose key opens; nothing when none.
void writeConnectTypes(ConnectTypesRegistry& registry);

}  // namespace vk
