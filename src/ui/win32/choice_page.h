// A page that ends on one of a fixed set of commands, each giving the
// user's choice. It can also tie button 1 to an acknowledgement box and
// hand one command to a callback without ending.
#pragma once

#include <functional>
#include <vector>

#include "ui/win32/page_dialog.h"

namespace vk {

struct CommandChoice {
  int command;
  PageChoice choice;
};

struct ChoicePageRules {
  std::vector<CommandChoice> endings;
  bool acknowledgeEnablesNext = false;  // button 1 follows box 1203 both ways
  int actionCommand = 0;                // a command that calls `action` and stays
  std::function<void()> action;
};

class ChoicePage : public PageDialog {
 public:
  ChoicePage(HINSTANCE instance, const PageContent& content, ChoicePageRules rules)
      : PageDialog(instance, content), rules_(std::move(rules)) {}

  // Runs the page; a page that could not be shown counts as cancelled.
  PageChoice choose();

 protected:
  void onCommand(int command) override;

 private:
  ChoicePageRules rules_;
};

}  // namespace vk
