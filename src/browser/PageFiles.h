#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trawlix {

class BrowserControl;
class Dialogs;

// Runs a blocking job while the windows keep painting (RunBlocking, or the job in place).
using BlockingRunner = std::function<void(const std::function<void()> &)>;

// Texts the page saves show.
inline constexpr const char *kHtmlNotLoaded = "Document not loaded!";
inline constexpr const char *kMhtNotLoaded = "Document not loaded";
inline constexpr const char *kHtmlSaveFailed = "SaveAs HTML fail!";

// Shows lines of text as the page of browser, each line ended by CR LF, at the address
// "about:blank". False when there is no browser or no list.
bool ShowHtml(BrowserControl *browser, const std::vector<std::string> *lines);

// Writes the browser's document as the engine serialises it to path as UTF-8, declared as such in
// the page's head, replacing a file there.
// Nothing loaded: kHtmlNotLoaded. The engine gives no markup: kHtmlSaveFailed and no file. A file
// that cannot be written: the error's text through showError; the old file stays as it was.
void WB_SaveAs_HTML(BrowserControl &browser, const std::string &path, Dialogs &dialogs);

// Saves the browser's page as an MHTML web archive at path: the page is fetched anew from its
// address, off the user-interface thread. Nothing loaded: kMhtNotLoaded. Any failure (an address
// that is no web page, a fetch or write error) shows its text through showError and leaves the
// old file as it was. Returns true when the file was written.
bool WB_SaveAs_MHT(BrowserControl &browser, const std::string &path, Dialogs &dialogs,
                   const BlockingRunner &run);

}  // namespace trawlix
