/*
 * Runs a modal dialog that edits the list of web search sources. The list widget holds a working
 * copy loaded from the settings at construction; Add and Remove change only that copy, and only OK
 * writes it back. Each new entry is built from the chosen kind and the typed address, checked by
 * WebSourceProblem, and refused if it is already listed. Any reason for refusing shows in the red
 * problem label, which stays hidden while there is nothing to say. OK first adds any address still
 * typed, refuses while any listed entry is unusable, and stores the list only if it differs from
 * the one read at the start, setting changed_ for the caller.
 */
#include "ui/sources/SearchSourcesDialog.h"

#include "platform/settings/SettingsStore.h"
#include "search/WebSources.h"
#include "ui/widgets/Named.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace trawlix {

namespace {

// The kinds as the chooser names them, with an address of the form each one wants.
struct KindChoice {
  const char *kind;
  const char *caption;
  const char *example;
};
// The chooser's items are added in this order, so chooser index i is kKindChoices[i]; the
// placeholder lambda depends on that.
constexpr KindChoice kKindChoices[] = {
    {"searxng", "SearXNG instance", "https://searx.example"},
    {"yacy", "YaCy peer", "http://localhost:8090"},
    {"opensearch", "OpenSearch description", "https://engine.example/opensearch.xml"},
};

}  // namespace

SearchSourcesDialog::SearchSourcesDialog(SettingsStore &settings, QWidget *parent)
    : QDialog(parent), settings_(settings), stored_(ReadWebSources(settings)) {
  setObjectName(QStringLiteral("SearchSourcesDialog"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setModal(true);
  resize(560, 360);

  WhatGoesWhereLabel =
      named(new QLabel(QString::fromLatin1(kWhatGoesWhere), this), "WhatGoesWhereLabel");
  WhatGoesWhereLabel->setWordWrap(true);
  SourcesList = named(new QListWidget(this), "SourcesList");
  for (const std::string &entry : stored_) SourcesList->addItem(QString::fromStdString(entry));
  KindLabel = named(new QLabel(QStringLiteral("Kind:"), this), "KindLabel");
  KindBox = named(new QComboBox(this), "KindBox");
  for (const KindChoice &choice : kKindChoices)
    KindBox->addItem(QString::fromLatin1(choice.caption), QString::fromLatin1(choice.kind));
  KindLabel->setBuddy(KindBox);
  AddressLabel = named(new QLabel(QStringLiteral("Address:"), this), "AddressLabel");
  AddressEdit = named(new QLineEdit(this), "AddressEdit");
  // The first item added to the chooser becomes its current one, so the placeholder starts with
  // the first kind's example to match.
  AddressEdit->setPlaceholderText(QString::fromLatin1(kKindChoices[0].example));
  AddressLabel->setBuddy(AddressEdit);
  AddButton = named(new QPushButton(QStringLiteral("Add"), this), "AddButton");
  RemoveButton = named(new QPushButton(QStringLiteral("Remove"), this), "RemoveButton");
  ProblemLabel = named(new QLabel(this), "ProblemLabel");
  ProblemLabel->setWordWrap(true);
  QPalette warning = ProblemLabel->palette();
  warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
  ProblemLabel->setPalette(warning);
  ProblemLabel->hide();
  OkButton = named(new QPushButton(QStringLiteral("OK"), this), "OkButton");
  CancelButton = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton");
  // Enter in the address adds it; OK is a click of its own.
  AddButton->setDefault(true);
  OkButton->setAutoDefault(false);
  CancelButton->setAutoDefault(false);
  RemoveButton->setAutoDefault(false);

  auto *grid = new QGridLayout(this);
  grid->addWidget(WhatGoesWhereLabel, 0, 0, 1, 3);
  grid->addWidget(SourcesList, 1, 0, 1, 2);
  grid->addWidget(RemoveButton, 1, 2, Qt::AlignTop);
  grid->addWidget(KindLabel, 2, 0);
  grid->addWidget(KindBox, 2, 1);
  grid->addWidget(AddressLabel, 3, 0);
  grid->addWidget(AddressEdit, 3, 1);
  grid->addWidget(AddButton, 3, 2);
  grid->addWidget(ProblemLabel, 4, 0, 1, 3);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  grid->addLayout(buttons, 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);

  connect(AddButton, &QPushButton::clicked, this, &SearchSourcesDialog::AddButtonClick);
  connect(RemoveButton, &QPushButton::clicked, this, &SearchSourcesDialog::RemoveButtonClick);
  connect(OkButton, &QPushButton::clicked, this, &SearchSourcesDialog::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(SourcesList, &QListWidget::currentRowChanged, this, &SearchSourcesDialog::updateButtons);
  connect(KindBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The index is -1 when the chooser has no current item, and the guard keeps it from indexing
    // the table; no other index can arise because only the three table entries are added.
    if (index >= 0) AddressEdit->setPlaceholderText(QString::fromLatin1(kKindChoices[index].example));
  });
  updateButtons();
  // A source written into the settings by hand that the service cannot use is said at once.
  showProblem(unusableText());
  AddressEdit->setFocus();
}

// Reads the rows back from the widget, so the result includes every add and remove since opening,
// in row order.
std::vector<std::string> SearchSourcesDialog::sources() const {
  std::vector<std::string> list;
  for (int i = 0; i < SourcesList->count(); ++i)
    list.push_back(SourcesList->item(i)->text().toStdString());
  return list;
}

void SearchSourcesDialog::AddButtonClick() {
  const std::string entry = MakeWebSourceEntry(KindBox->currentData().toString().toStdString(),
                                             AddressEdit->text().toStdString());
  // The duplicate test runs only when the entry is otherwise usable, so an unusable entry reports
  // its own problem rather than kAlreadyListed; duplicates are exact string matches of built
  // entries.
  std::string problem = WebSourceProblem(entry);
  const std::vector<std::string> listed = sources();
  if (problem.empty() && std::find(listed.begin(), listed.end(), entry) != listed.end())
    problem = kAlreadyListed;
  // An empty text hides the label, so a successful add also clears an earlier message.
  showProblem(problem);
  if (!problem.empty()) {
    AddressEdit->setFocus();
    return;
  }
  SourcesList->addItem(QString::fromStdString(entry));
  // Selecting the new row fires currentRowChanged, which enables Remove.
  SourcesList->setCurrentRow(SourcesList->count() - 1);
  AddressEdit->clear();
  AddressEdit->setFocus();
}

void SearchSourcesDialog::RemoveButtonClick() {
  const int row = SourcesList->currentRow();
  if (row < 0) return;
  // takeItem detaches the item and hands it back to the caller, so it is deleted here.
  delete SourcesList->takeItem(row);
  // The removed entry may have been the one an earlier message was about, so the message is
  // cleared.
  showProblem({});
  updateButtons();
}

void SearchSourcesDialog::OkButtonClick() {
  // An address typed but not added is what the user means to add.
  if (!AddressEdit->text().trimmed().isEmpty()) {
    AddButtonClick();
    // AddButtonClick reports a refusal only through the label, so a visible label means the typed
    // address was rejected and the dialog stays open.
    if (!ProblemLabel->isHidden()) return;
  }
  // The whole list is checked again, including entries loaded from the settings and never added
  // here.
  if (const std::string unusable = unusableText(); !unusable.empty()) {
    showProblem(unusable);
    return;
  }
  const std::vector<std::string> list = sources();
  // An unchanged list writes nothing and leaves changed_ false, but the dialog still accepts.
  if (list != stored_) {
    std::string error;
    // If storing fails, its error is shown, the dialog stays open and changed_ is left as it was.
    if (!StoreWebSources(settings_, list, error)) {
      showProblem(error);
      return;
    }
    changed_ = true;
  }
  accept();
}

std::string SearchSourcesDialog::unusableText() const {
  std::string text;
  for (const std::string &entry : sources())
    if (const std::string problem = WebSourceProblem(entry); !problem.empty())
      text += " " + entry + ": " + problem;
  // For example, if only entry "b" has the problem "bad", the result is kUnusableListed followed
  // by " b: bad"; the leading space separates each item from the sentence before it.
  return text.empty() ? text : kUnusableListed + text;
}

void SearchSourcesDialog::showProblem(const std::string &text) {
  ProblemLabel->setText(QString::fromStdString(text));
  ProblemLabel->setVisible(!text.empty());
}

void SearchSourcesDialog::updateButtons() {
  // currentRow is -1 when no row is current, which leaves Remove disabled.
  RemoveButton->setEnabled(SourcesList->currentRow() >= 0);
}

}  // namespace trawlix

#include "moc_SearchSourcesDialog.cpp"
