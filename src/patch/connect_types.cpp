#include "patch/connect_types.h"

namespace vk {

// Built-in Administrator accounts (relative identifier 500) of the
// desktop installations this tool is prepared for.
const std::string_view kAdministratorSids[kAdministratorAccounts] = {
    "S-1-5-21-1004336348-1177238915-682003330-500",
    "S-1-5-21-1060284298-1425521274-839522115-500",
    "S-1-5-21-1078081533-1715567821-725345543-500",
    "S-1-5-21-1123561945-1935655697-1060284298-500",
    "S-1-5-21-1220945662-1202660629-682003330-500",
    "S-1-5-21-1275210071-1580818891-1801674531-500",
    "S-1-5-21-1454471165-1004336348-1417001333-500",
    "S-1-5-21-1606980848-2025429265-839522115-500",
    "S-1-5-21-1708537768-1580436667-1343024091-500",
    "S-1-5-21-2052111302-1214440339-682003330-500",
};

void writeConnectTypes(ConnectTypesRegistry& registry) {
  for (std::string_view sid : kAdministratorSids) {
    std::string key = std::string(sid) + std::string(kConnectTypesKeySuffix);
    if (registry.setUserDword(key, std::string(kConnectTypesValue), kConnectTypesAllowed)) return;
  }
}

}  // namespace vk
