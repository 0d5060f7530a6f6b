// The seam between the wizard's flow and its pages. The flow decides what
// each page shows and what happens after it; a page host puts the page on
// the screen and hands back what the user chose. The Win32 host runs the
// modal dialog of the page's resource template; tests drive the flow through
// a scripted host that records every page.
//
// Texts arrive ready to show (loaded strings, formatted lines) by control ID.
// Every call blocks until its page has ended, except the Wait box calls and
// the launch of the documentation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vk {

// Dialog templates of the pages.
enum PageTemplate : int {
  kPageProgress = 102,
  kPageWelcome = 103,
  kPagePowerWarning = 105,  // Warning 111
  kPageDeviceInfo = 109,
  kPageError113 = 114,
  kPagePreparation = 121,
  kPageWaitBox = 122,
  kPageError100 = 123,
  kPageConfirm = 124,
  kPageReady = 130,
  kPageCompletion = 133,
  kPageError101 = 138,
  kPageError102 = 139,
  kPageError103 = 140,
  kPageError104 = 141,
  kPageError110 = 151,
  kPageError115 = 165,
  kPageError116 = 268,
  kPageError117 = 269,
};

// Button and control IDs the pages share.
enum PageControl : int {
  kButtonNext = 1,    // Next, OK or Finish
  kButtonCancel = 2,  // Cancel or Exit; also Escape and the close box
  kButtonUpdate = 1035,
  kButtonRestore = 1036,       // created hidden; its command opens the file choice
  kButtonBackup = 1030,        // created hidden; its command is ignored
  kButtonExitNoEscape = 1175,  // Exit of the Error 115, 116 and 117 pages
  kCheckAcknowledge = 1203,
  kButtonDocumentation = 1209,
  kButtonBack = 1221,
  kControlStaticUnnamed = -1,
};

enum class TitleFont { none, bold, heavy };

// How a control asks to be coloured; every other control keeps the
// standard colours.
enum class TextColour {
  redText,        // red text on the scroll-bar system colour
  redBackground,  // the page's text colour on red
};

struct ControlText {
  int control;
  std::string text;
};

struct ControlColour {
  int control;
  TextColour colour;
};

// A button whose state differs from the template's.
struct ButtonState {
  int control;
  bool enabled = true;
  bool visible = true;
};

// What a page shows. The host sets the caption (none when empty), fills
// every listed control, gives `titleControl` its title font and centres the
// page. Controls the template lacks are left out silently.
struct PageContent {
  int page = 0;  // a PageTemplate
  std::string caption;
  int titleControl = 0;
  TitleFont titleFont = TitleFont::none;
  std::vector<ControlText> texts;
  std::vector<ControlColour> colours;
  std::vector<ButtonState> buttons;

  // The text of `control`, or nullptr when the page does not set it.
  const std::string* textOf(int control) const {
    for (const ControlText& t : texts) {
      if (t.control == control) return &t.text;
    }
    return nullptr;
  }
};

// What the user did to end a page.
enum class PageChoice {
  next,        // button 1 (Next, Finish, OK)
  cancel,      // button 2, Escape or the close box
  back,        // button 1221
  update,      // command 1035 of the Device information page
  chooseFile,  // command 1036 of the Device information page
  exit,        // the Exit button of an error page
};

// Welcome page: Next follows the acknowledgement box (1203) both ways and
// starts disabled. Button 1209 calls `openDocumentation`; the page stays.
struct WelcomePage {
  PageContent content;
  std::function<void()> openDocumentation;
};

// Preparation page: Next follows the acknowledgement box both ways.
using PreparationPage = PageContent;

// Power warning page (Warning 111). While it shows, the host calls
// `pollPower` repeatedly on a thread of its own (see PowerPoller) and sets
// Next enabled exactly when it reports the AC line online; that thread ends
// with the page. Next ends the page only when `nextEndsPage()` is true.
struct PowerWarningPage {
  PageContent content;
  // The AC line status of a fresh power query, or nothing when it failed.
  std::function<std::optional<uint8_t>()> pollPower;
  std::function<bool()> nextEndsPage;
};

// The system's open-file dialog, owned by the main window.
struct FileDialog {
  struct Filter {
    std::string name;     // "ROM image (*.nbf)"
    std::string pattern;  // "*.nbf"
  };
  std::vector<Filter> filters;
  std::string initialDirectory;  // passed unexpanded
  std::string defaultExtension;
  size_t capacity = 260;  // the chosen path must fit, terminator included
  bool fileMustExist = true;
};

// The Progress page's live controls. The flow's threads call these while
// the page shows; the host carries each call to the page's own thread.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // Bar range 0..`maximum`, position 0; the percentage text 1023 shows "0".
  virtual void resetBar(uint32_t maximum) = 0;
  // Bar position and percentage text 1023.
  virtual void setPercent(int percent) = 0;
  // Moves the page to (0, 0) with size 0 x 0.
  virtual void hide() = 0;
  // Ends the page with `result` (1 finished, 2 watchdog, 3 download failed,
  // 0 run closed).
  virtual void end(int result) = 0;
};

// Progress page: captionless, wait cursor, control 1131 in red. When the
// page is up the host calls `start` once on the page's thread; the flow
// then runs the update and ends the page through the display.
struct ProgressPage {
  PageContent content;
  std::function<void(ProgressDisplay&)> start;
};

// The documentation button's shell launch: `program` with `parameter` in
// `directory`, shown maximised.
struct DocumentationLaunch {
  std::string program;    // "wordpad.exe"
  std::string parameter;  // "readme.doc"
  std::string directory;
};

// Error pages 100 to 117: a heavy title, texts, one Exit button. Error 100
// colours the differing lines (content.colours); Error 113 draws picture 157.
struct ErrorPageContent {
  int number = 0;  // 100, 101, ... 117
  PageContent content;
  int exitButton = kButtonCancel;  // kButtonExitNoEscape: Escape does nothing
  bool drawsPicture = false;       // picture 157 at (420, 155) pixels
};

class PageHost {
 public:
  virtual ~PageHost() = default;

  virtual PageChoice showWelcome(const WelcomePage& page) = 0;
  virtual PageChoice showPreparation(const PreparationPage& page) = 0;
  virtual PageChoice showDeviceInfo(const PageContent& page) = 0;
  virtual PageChoice showConfirm(const PageContent& page) = 0;
  virtual PageChoice showReady(const PageContent& page) = 0;
  virtual PageChoice showPowerWarning(const PowerWarningPage& page) = 0;
  // Returns the chosen path, or nothing when the dialog was cancelled.
  virtual std::optional<std::string> chooseImageFile(const FileDialog& dialog) = 0;
  // Returns the value that ended the page (ProgressDisplay::end).
  virtual int showProgress(const ProgressPage& page) = 0;
  // Finish gives next; Escape and the close box give cancel.
  virtual PageChoice showCompletion(const PageContent& page) = 0;
  // May be called from a worker thread while the Progress page shows.
  virtual void showError(const ErrorPageContent& page) = 0;

  // The Wait box runs on a thread of its own; close does nothing when no
  // box shows.
  virtual void showWaitBox(const PageContent& box) = 0;
  virtual void closeWaitBox() = 0;

  // Starts the documentation viewer; false when it could not be started.
  virtual bool launchDocumentation(const DocumentationLaunch& launch) = 0;
  // Tells the user that the documentation viewer did not start.
  virtual void showDocumentationFailure(const DocumentationLaunch& launch) = 0;

  // Ends the run: the main window closes. Pages requested afterwards end at
  // once without showing.
  virtual void endRun() = 0;
};

}  // namespace vk
