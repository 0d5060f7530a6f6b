#include "ui/win32/choice_page.h"

namespace vk {
namespace {

// Page results carry the choice above this base, so that a page that
// ended by itself (0) or could not be shown (-1) is no choice at all.
constexpr INT_PTR kChoiceBase = 100;

INT_PTR resultOf(PageChoice choice) {
  return kChoiceBase + static_cast<INT_PTR>(choice);
}

}  // namespace

PageChoice ChoicePage::choose() {
  const INT_PTR result = run();
  for (const CommandChoice& ending : rules_.endings) {
    if (resultOf(ending.choice) == result) return ending.choice;
  }
  return PageChoice::cancel;
}

void ChoicePage::onCommand(int command) {
  if (rules_.acknowledgeEnablesNext && command == kCheckAcknowledge) {
    setButtonEnabled(kButtonNext, IsDlgButtonChecked(window(), kCheckAcknowledge) == BST_CHECKED);
    return;
  }
  if (rules_.action && command == rules_.actionCommand) {
    rules_.action();
    return;
  }
  for (const CommandChoice& ending : rules_.endings) {
    if (ending.command == command) {
      end(resultOf(ending.choice));
      return;
    }
  }
}

}  // namespace vk
