#include "browser/PageFiles.h"

#include "platform/desktop/Dialogs.h"
#include "platform/archive/MhtArchive.h"
#include "platform/files/TextFile.h"
#include "browser/BrowserControl.h"
#include "text/HtmlCharset.h"

namespace trawlix {

bool ShowHtml(BrowserControl *browser, const std::vector<std::string> *lines) {
  if (browser == nullptr || lines == nullptr) return false;
  std::string bytes;
  for (const std::string &line : *lines) {
    bytes += line;
    bytes += "\r\n";
  }
  // The document is replaced whole, so it makes no difference whether the browser had one before.
  browser->LoadDocumentBytes(bytes);
  return true;
}

void WB_SaveAs_HTML(BrowserControl &browser, const std::string &path, Dialogs &dialogs) {
  if (browser.Document() == nullptr) {
    dialogs.showMessage(kHtmlNotLoaded);
    return;
  }
  const std::optional<std::string> html = browser.SerializedDocument();
  if (!html) {
    dialogs.showMessage(kHtmlSaveFailed);
    return;
  }
  try {
    // The engine hands the markup over as Unicode, written here as UTF-8, whatever the page
    // declared; the file must say so or it reopens garbled.
    WriteFileAtomically(path, WithUtf8Declaration(*html));
  } catch (const FileError &e) {
    dialogs.showError(e.what());
  }
}

bool WB_SaveAs_MHT(BrowserControl &browser, const std::string &path, Dialogs &dialogs,
                   const BlockingRunner &run) {
  if (browser.Document() == nullptr) {
    dialogs.showMessage(kMhtNotLoaded);
    return false;
  }
  const std::string address = browser.LocationURL();
  std::string failure;
  const auto job = [&] {
    try {
      SaveAddressAsMht(address, path);
    } catch (const MhtError &e) {
      failure = e.what();
    }
  };
  if (run)
    run(job);
  else
    job();
  if (failure.empty()) return true;
  dialogs.showError(failure);
  return false;
}

}  // namespace trawlix
