// The Windows settings store on a chosen root: the programs use
// HKEY_CURRENT_USER, tests a scratch key that stands in for it.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/settings_store.h"

namespace vk::win32 {

// The key "Software\\VkFlashUtility" below `root`, which must stay open
// while the store is used.
std::unique_ptr<SettingsStore> makeRegistrySettingsStore(HKEY root);

}  // namespace vk::win32
