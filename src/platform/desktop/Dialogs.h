#pragma once

#include <cstdint>
#include <string>

namespace trawlix {

// What a file dialog keeps between uses: the folder it opens in and the name it shows.
struct FileDialogState {
  std::string initialDir;
  std::string fileName;  // as last chosen, with its folder, or a bare proposed name
};

// A font as the font dialog shows and answers it.
struct FontChoice {
  std::string family;
  double pointSize = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

// The program's modal boxes. Windows and window-free logic reach every message, input box and
// file dialog through this interface, so tests can answer prompts and read the texts shown.
// Texts are UTF-8; a carriage return in a message is a line break.
class Dialogs {
public:
  virtual ~Dialogs() = default;

  // A modal message box with an OK button.
  virtual void showMessage(const std::string &text) = 0;
  // A message box for a failure: the fixed text, with the cause ("Connection refused", the
  // service's fault string, an HTTP status) as its detailed text, which the user opens on demand.
  // An empty cause shows the text alone.
  virtual void showFailure(const std::string &text, const std::string &cause) = 0;
  // The default display of a failure the program does not expect: the error's text in a box.
  virtual void showError(const std::string &text) = 0;
  // A modal confirmation box with the buttons Yes and No; true for Yes.
  virtual bool confirm(const std::string &question) = 0;
  // A modal input box. Returns true with the edited value on OK; false on Cancel, value unchanged.
  // A masked box never shows the characters of the value.
  virtual bool inputBox(const std::string &caption, const std::string &prompt, std::string &value,
                        bool masked) = 0;
  // A save dialog that starts in state.initialDir showing state.fileName, with no file-type filter
  // and no question about replacing a file. On OK returns true with state.fileName the chosen
  // path; on Cancel false, state unchanged.
  virtual bool chooseSaveFile(FileDialogState &state) = 0;
  // An open dialog, the same way; the chosen file need not exist.
  virtual bool chooseOpenFile(FileDialogState &state) = 0;
  // An open dialog that accepts only a file that exists, in a folder that exists.
  virtual bool chooseExistingFile(FileDialogState &state) { return chooseOpenFile(state); }
  // A font dialog that starts at font. On OK returns true with font the one chosen; on Cancel
  // false, font unchanged. Boxes that have no font dialog answer Cancel.
  virtual bool chooseFont(FontChoice &font) { return (void)font, false; }
  // A colour dialog that starts at rgb (0xRRGGBB), the same way.
  virtual bool chooseColor(std::uint32_t &rgb) { return (void)rgb, false; }
};

}  // namespace trawlix
