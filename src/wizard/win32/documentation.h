// The Welcome page's documentation button: the viewer started through the
// shell, and the message shown when it does not start.
#pragma once

#include "ui/page_host.h"

namespace vk {

// Starts `program` with `parameter` in `directory`, maximised; false when
// the shell could not start it.
bool startDocumentationViewer(const DocumentationLaunch& launch);

// A message box over the active page naming the viewer and the document.
void reportDocumentationFailure(const DocumentationLaunch& launch);

}  // namespace vk
