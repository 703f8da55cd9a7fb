/*
 * Builds the suggestions tool window: a phrase edit, three side-by-side lists for suggestions,
 * sets and the chosen terms, and buttons that fill the lists or start a search. Suggest and Sets
 * clear their list, pass the edit's text to GoogleSuggest or GoogleSets through
 * context_.runBlocking, and add one line per returned string. Searching for a selected suggestion
 * or set line clips it and makes it the search text. The clipped term is added once to the chosen
 * terms at the position ChosenTermPosition gives, then the window hides and the search starts
 * through context_. ShowForSearchText loads the current search text and fills both lists in one
 * step.
 */
#include "ui/suggestions/SuggestionsWindow.h"

#include "text/ChosenTerms.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/WindowKeys.h"
#include "ui/widgets/WindowPlacement.h"
#include "web/GoogleSuggestions.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QVBoxLayout>

namespace trawlix {

namespace {

// Converts with fromStdString, so the bytes are taken as UTF-8.
QString Text(const std::string &text) { return QString::fromStdString(text); }

}  // namespace

TForm3::TForm3(SuggestionsContext context, QWidget *mainWindow)
    // A tool window is transient for the main window, so the window manager keeps it above that
    // one; staying on top of everything would cover the program's own boxes, modal ones among
    // them, and leave the program looking frozen.
    : QWidget(mainWindow, Qt::Tool),
      context_(std::move(context)),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(720, 420);
  buildControls();
  connectControls();
  CloseOnEscape(*this);
}

void TForm3::buildControls() {
  auto *column = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  // This starting phrase is replaced whenever ShowForSearchText opens the window.
  SuggestEdit = named(new QLineEdit(QStringLiteral("Alice in Wonderland"), this), "SuggestEdit");
  Button1 = named(new QPushButton(QStringLiteral("Suggest"), this), "Button1");
  Button2 = named(new QPushButton(QStringLiteral("Sets"), this), "Button2");
  top->addWidget(SuggestEdit, 1);
  top->addWidget(Button1);
  top->addWidget(Button2);
  column->addLayout(top);

  // Three lists side by side, each with its button under it.
  auto *grid = new QGridLayout;
  ListBox1 = named(new QListWidget(this), "ListBox1");
  ListBox2 = named(new QListWidget(this), "ListBox2");
  ListBox3 = named(new QListWidget(this), "ListBox3");
  SearchSuggestionButton =
      named(new QPushButton(QStringLiteral("Search for Selected"), this), "SearchSuggestionButton");
  SearchSetButton =
      named(new QPushButton(QStringLiteral("Search for Selected"), this), "SearchSetButton");
  ClearListButton = named(new QPushButton(QStringLiteral("Clear List"), this), "ClearListButton");
  const QString headings[] = {QStringLiteral("Suggestions"), QStringLiteral("Sets"),
                              QStringLiteral("Chosen terms")};
  QListWidget *lists[] = {ListBox1, ListBox2, ListBox3};
  QPushButton *buttons[] = {SearchSuggestionButton, SearchSetButton, ClearListButton};
  // The three arrays are indexed together, and i is the column: heading in row 0, list in row 1,
  // button in row 2. Equal stretch makes the columns share the width evenly.
  for (int i = 0; i < 3; ++i) {
    auto *heading = new QLabel(headings[i], this);
    heading->setBuddy(lists[i]);
    grid->addWidget(heading, 0, i);
    grid->addWidget(lists[i], 1, i);
    grid->addWidget(buttons[i], 2, i);
    grid->setColumnStretch(i, 1);
  }
  // A stretch of 1 gives the grid all the spare height, so the top and bottom rows keep their
  // natural height.
  column->addLayout(grid, 1);

  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  ExitSuggestionButton =
      named(new QPushButton(QStringLiteral("Exit"), this), "ExitSuggestionButton");
  bottom->addWidget(ExitSuggestionButton);
  column->addLayout(bottom);
}

void TForm3::connectControls() {
  connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TForm3::ListBox1DblClick);
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, &TForm3::ListBox2DblClick);
  connect(ListBox3, &QListWidget::itemDoubleClicked, this, &TForm3::ListBox3DblClick);
  connect(SearchSuggestionButton, &QPushButton::clicked, this,
          &TForm3::SearchSuggestionButtonClick);
  connect(SearchSetButton, &QPushButton::clicked, this, &TForm3::SearchSetButtonClick);
  connect(ClearListButton, &QPushButton::clicked, this, &TForm3::ClearListButtonClick);
  connect(ExitSuggestionButton, &QPushButton::clicked, this, &TForm3::ExitSuggestionButtonClick);
}

void TForm3::showEvent(QShowEvent *event) {
  // Placement is requested only when there is a main window to place against; the base handler
  // runs in either case.
  if (mainWindow_) PlaceOnFirstShow(*this, *mainWindow_, CentredOver);
  QWidget::showEvent(event);
}

// The edit is set first because both fetches read it; the window is shown and raised before the
// two fetches run.
void TForm3::ShowForSearchText() {
  SuggestEdit->setText(Text(context_.searchText()));
  show();
  raise();
  activateWindow();
  Button1Click();
  Button2Click();
}

void TForm3::refill(QListWidget *list,
                    const std::function<std::vector<std::string>(std::string)> &ask) {
  // Clearing first means an empty answer leaves the list empty rather than showing the previous
  // results.
  list->clear();
  // The phrase is read once, before the blocking call, and passed to the fetch as a value.
  const std::string asked = SuggestEdit->text().toStdString();
  std::vector<std::string> lines;
  // lines is captured by reference and read only after runBlocking returns.
  context_.runBlocking([&] { lines = ask(asked); });
  QStringList texts;
  // Lines are collected first so they can be added to the widget in a single addItems call.
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string &line : lines) texts << Text(line);
  list->addItems(texts);
}

// The host is read here, on this thread; the question that waits elsewhere gets it as a value.
void TForm3::Button1Click() {
  refill(ListBox1, [host = context_.hosts().suggest](const std::string &phrase) {
    return GoogleSuggest(host, phrase);
  });
}

void TForm3::Button2Click() {
  refill(ListBox2, [host = context_.hosts().sets](const std::string &items) {
    return GoogleSets(host, items);
  });
}

void TForm3::searchForSelected(const QListWidget *list) {
  const QList<QListWidgetItem *> selected = list->selectedItems();
  // With no selection nothing changes and the window stays open; with several selected, only the
  // first counts.
  if (selected.isEmpty()) return;
  // Clipping happens once, so the search text and the chosen-terms entry get the same clipped
  // form.
  const std::string term = ClipSuggestion(selected.front()->text().toStdString());
  context_.setSearchText(term);
  // The duplicate check and the insert position are both computed over ListBox3's current lines,
  // so the list keeps whatever order ChosenTermPosition defines and holds each term once.
  if (!isinlist3(term)) {
    const std::size_t at = ChosenTermPosition(chosenTerms(), term);
    ListBox3->insertItem(static_cast<int>(at), Text(term));
  }
  // The window hides before the search starts.
  hide();
  context_.doSearch();
}

void TForm3::ListBox1DblClick() { searchForSelected(ListBox1); }

void TForm3::SearchSuggestionButtonClick() { searchForSelected(ListBox1); }

void TForm3::ListBox2DblClick() { searchForSelected(ListBox2); }

void TForm3::SearchSetButtonClick() { searchForSelected(ListBox2); }

// A double-click on a chosen term only puts it into the edit; no search starts and no list is
// refilled.
void TForm3::ListBox3DblClick() {
  const QList<QListWidgetItem *> selected = ListBox3->selectedItems();
  if (!selected.isEmpty()) SuggestEdit->setText(selected.front()->text());
}

// Only the chosen terms are cleared; the search text and the other two lists are untouched.
void TForm3::ClearListButtonClick() { ListBox3->clear(); }

void TForm3::ExitSuggestionButtonClick() { hide(); }

std::string TForm3::ClipSuggestion(const std::string &line) const {
  // The qualified name calls the namespace-level function rather than this member, which would
  // recurse.
  return trawlix::ClipSuggestion(line);
}

bool TForm3::isinlist3(const std::string &term) const {
  return HoldsChosenTerm(chosenTerms(), term);
}

// Rebuilt from the widget on each call, so ListBox3 is the only place the chosen terms are kept.
std::vector<std::string> TForm3::chosenTerms() const {
  std::vector<std::string> terms;
  terms.reserve(static_cast<std::size_t>(ListBox3->count()));
  for (int i = 0; i < ListBox3->count(); ++i) terms.push_back(ListBox3->item(i)->text().toStdString());
  return terms;
}

}  // namespace trawlix

#include "moc_SuggestionsWindow.cpp"
