#pragma once

#include "platform/net/ServiceHosts.h"
#include "ui/widgets/BlockingCall.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace trawlix {

// What the suggestions window asks of the rest of the program.
struct SuggestionsContext {
  std::function<std::string()> searchText;                  // the main search box's text
  std::function<void(const std::string &)> setSearchText;   // writes the main search box
  std::function<void()> doSearch;                           // runs "Do Search" on that text
  // The program's hosts as they stand, read at each question: the Suggest and Sets hosts.
  std::function<ServiceHosts()> hosts;
  // Runs a fetch off the user-interface thread while the windows keep painting.
  std::function<void(const std::function<void()> &)> runBlocking = RunBlocking;
};

// The suggestions window: asks the Suggest and Sets services for terms related to a phrase,
// shows both answers side by side with the terms already chosen, and searches for a chosen term
// in the main window. Created once, over the main window, and only shown and hidden; Escape
// hides it as "Exit" does.
class TForm3 : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Google Suggestions for Searching";

  explicit TForm3(SuggestionsContext context, QWidget *mainWindow = nullptr);

  // Takes the main search box's phrase, shows the window and asks both services, Suggest first.
  void ShowForSearchText();

  // Handlers, named after their controls.
  void Button1Click();   // "Suggest"
  void Button2Click();   // "Sets"
  void ListBox1DblClick();
  void SearchSuggestionButtonClick();
  void ListBox2DblClick();
  void SearchSetButtonClick();
  void ListBox3DblClick();
  void ClearListButtonClick();
  void ExitSuggestionButtonClick();

  // The term a list line stands for: the text before " => ", or the whole line.
  std::string ClipSuggestion(const std::string &line) const;
  // Whether the chosen terms hold term, without regard to the case of A to Z and end blanks.
  bool isinlist3(const std::string &term) const;

protected:
  // The first showing puts the window over the main window, unless it has a place already;
  // later ones leave it where it is.
  void showEvent(QShowEvent *event) override;

private:
  void buildControls();
  void connectControls();
  // Searches for the term of the selected line of list; nothing when no line is selected.
  void searchForSelected(const QListWidget *list);
  // Replaces the lines of list with what ask returns, asked off the user-interface thread.
  void refill(QListWidget *list, const std::function<std::vector<std::string>(std::string)> &ask);
  std::vector<std::string> chosenTerms() const;

  SuggestionsContext context_;
  QWidget *mainWindow_;

  QLineEdit *SuggestEdit = nullptr;  // the phrase or comma-separated items to ask about
  QPushButton *Button1 = nullptr;    // "Suggest": completions of the phrase into ListBox1
  QPushButton *Button2 = nullptr;    // "Sets": items related to the items into ListBox2
  // Suggest's answer, lines "term => estimated result count"; a double-click searches the term.
  QListWidget *ListBox1 = nullptr;
  // Sets' answer, one related item a line; a double-click searches the item.
  QListWidget *ListBox2 = nullptr;
  // The terms chosen so far, sorted, each once; a double-click puts one into SuggestEdit only.
  QListWidget *ListBox3 = nullptr;
  QPushButton *SearchSuggestionButton = nullptr;  // under ListBox1: searches its selected line
  QPushButton *SearchSetButton = nullptr;         // under ListBox2: searches its selected line
  QPushButton *ClearListButton = nullptr;         // under ListBox3: empties the chosen terms
  QPushButton *ExitSuggestionButton = nullptr;    // "Exit": hides the window, lists kept
};

}  // namespace trawlix
