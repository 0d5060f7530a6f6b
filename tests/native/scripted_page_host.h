// A page host that plays the user from a script and records every page the
// wizard showed: its name, what it showed and what the user chose.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/page_host.h"

namespace vk::testing {

struct ShownPage {
  std::string name;  // "welcome", "error 113", "wait box", ...
  PageContent content;
};

// What the Progress page's controls went through.
struct ProgressRecord {
  std::vector<uint32_t> resets;  // bar maximum of each reset
  std::vector<int> percents;
  bool hidden = false;
  int result = -1;
};

class ScriptedPageHost : public PageHost {
 public:
  // The user's answers per page template, taken in order; a page without a
  // scripted answer gets Next (Update on the Device information page).
  void script(int page, std::vector<PageChoice> choices);
  // Answers of the open-file dialog in order; nothing means Cancel.
  std::deque<std::optional<std::string>> fileChoices;
  // The Welcome page presses its documentation button before its answer.
  bool pressDocumentation = false;
  bool documentationStarts = true;
  // Runs when the Power warning page shows (the user plugs the adapter in).
  std::function<void()> onPowerWarning;

  PageChoice showWelcome(const WelcomePage& page) override;
  PageChoice showPreparation(const PreparationPage& page) override;
  PageChoice showDeviceInfo(const PageContent& page) override;
  PageChoice showConfirm(const PageContent& page) override;
  PageChoice showReady(const PageContent& page) override;
  PageChoice showPowerWarning(const PowerWarningPage& page) override;
  std::optional<std::string> chooseImageFile(const FileDialog& dialog) override;
  int showProgress(const ProgressPage& page) override;
  PageChoice showCompletion(const PageContent& page) override;
  void showError(const ErrorPageContent& page) override;
  void showWaitBox(const PageContent& box) override;
  void closeWaitBox() override;
  bool launchDocumentation(const DocumentationLaunch& launch) override;
  void showDocumentationFailure(const DocumentationLaunch& launch) override;
  void endRun() override;

  // Page names in the order shown (the Wait box as "wait box").
  std::vector<std::string> trail() const;
  // The last page of that name; fails the test when there is none.
  PageContent page(const std::string& name) const;
  std::vector<ErrorPageContent> errors() const;
  ProgressRecord progress() const;
  std::vector<FileDialog> fileDialogs() const;
  std::vector<DocumentationLaunch> launches() const;
  int documentationFailures() const;
  int endRuns() const;
  // Error pages that opened while a Progress page showed and was not hidden.
  int errorsBesideProgress() const;
  bool waitBoxShowing() const;
  // Next enabled states the Power warning page's poller set, in order.
  std::vector<bool> powerNextStates() const;

 private:
  PageChoice answer(const std::string& name, const PageContent& content);
  void record(const std::string& name, const PageContent& content);

  mutable std::mutex mutex_;
  std::map<int, std::deque<PageChoice>> choices_;
  std::vector<ShownPage> shown_;
  std::vector<ErrorPageContent> errors_;
  std::vector<FileDialog> fileDialogs_;
  std::vector<DocumentationLaunch> launches_;
  std::vector<bool> powerNextStates_;
  int documentationFailures_ = 0;
  int endRuns_ = 0;
  int errorsBesideProgress_ = 0;
  bool waitBoxShowing_ = false;

  std::condition_variable progressEnded_;
  ProgressRecord progress_;
  bool progressShowing_ = false;
};

// The text a page showed in `control`, or "<unset>".
std::string textOf(const PageContent& page, int control);
bool buttonDisabled(const PageContent& page, int control);
bool buttonHidden(const PageContent& page, int control);
// The colour a page gives `control`, or nothing for the standard colours.
std::optional<TextColour> colourOf(const PageContent& page, int control);

}  // namespace vk::testing
