/*
 * Shows a fixed-size tool dialog asking for a page's title, an HTML heading size from 1 to 7 and
 * one of sixteen named colours. ask runs it modally, then reads the widgets back through pageData
 * whatever the outcome. The Frames Page choice is shown but disabled, and when checked it only
 * shows a message.
 */
#include "ui/masterlist/GetPageDataForm.h"

#include "platform/desktop/Dialogs.h"
#include "ui/widgets/Named.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace trawlix {

namespace {

// The colours offered: the sixteen named colours of HTML, black first.
struct NamedColor {
  const char *name;
  // The colour as 0xRRGGBB, stored as the combo item's data and returned in PageData.
  unsigned rgb;
};
constexpr NamedColor kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000}, {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080}, {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},    {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF},
};

}  // namespace

TGetPageDataForm::TGetPageDataForm(Dialogs &dialogs, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("GetPageDataForm"));
  setWindowTitle(QString::fromLatin1(kCaption));

  TitleEditLabel = named(new QLabel(QStringLiteral("Page Title"), this), "TitleEditLabel");
  Edit1 = named(new QLineEdit(this), "Edit1");
  TitleSizeLabel = named(new QLabel(QStringLiteral("Title Size"), this), "TitleSizeLabel");
  TitleSizeSpinEdit = named(new QSpinBox(this), "TitleSizeSpinEdit");
  TitleSizeSpinEdit->setRange(1, 7);
  TitleSizeSpinEdit->setValue(6);
  ColorLabel = named(new QLabel(QStringLiteral("Color"), this), "ColorLabel");
  ColorEdit1 = named(new QComboBox(this), "ColorEdit1");
  // Each entry gets a 14 by 14 swatch of its colour; the first entry, Black, is current by
  // default.
  for (const NamedColor &color : kColors) {
    QPixmap swatch(14, 14);
    swatch.fill(QColor::fromRgb(color.rgb));
    ColorEdit1->addItem(QIcon(swatch), QString::fromLatin1(color.name), color.rgb);
  }
  PageTypeRadioGroup = named(new QGroupBox(QStringLiteral("Page type:"), this), "PageTypeRadioGroup");
  Normal = named(new QRadioButton(QStringLiteral("Normal"), PageTypeRadioGroup), "Normal");
  Normal->setChecked(true);
  FramesPageButton =
      named(new QRadioButton(QStringLiteral("Frames Page"), PageTypeRadioGroup), "FramesPageButton");
  FramesPageButton->setEnabled(false);
  OkayButton = named(new QPushButton(QStringLiteral("Okay"), this), "OkayButton");
  OkayButton->setDefault(true);

  auto *types = new QVBoxLayout(PageTypeRadioGroup);
  types->setContentsMargins(6, 2, 6, 2);
  types->setSpacing(0);
  types->addWidget(Normal);
  types->addWidget(FramesPageButton);

  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->addWidget(TitleEditLabel, 0, 0);
  grid->addWidget(Edit1, 0, 1, 1, 3);
  grid->addWidget(TitleSizeLabel, 1, 0);
  grid->addWidget(TitleSizeSpinEdit, 1, 1);
  grid->addWidget(ColorLabel, 1, 2);
  grid->addWidget(ColorEdit1, 1, 3);
  // The page-type group spans rows 0 and 1 of column 4, with Okay below it. Column 3 holds the
  // colour box and the end of the title field, and it takes the spare width.
  grid->addWidget(PageTypeRadioGroup, 0, 4, 2, 1);
  grid->addWidget(OkayButton, 2, 4);
  grid->setColumnStretch(3, 1);
  // Its size at the usual font; a larger font makes it as large as its captions need.
  setFixedSize(QSize(542, 118).expandedTo(grid->totalMinimumSize()));

  connect(OkayButton, &QPushButton::clicked, this, &TGetPageDataForm::OkayButtonClick);
  connect(FramesPageButton, &QRadioButton::toggled, this, &TGetPageDataForm::FramesPageButtonClick);
}

PageData TGetPageDataForm::ask() {
  // How the dialog was closed does not matter: the close box goes on like "Okay".
  exec();
  return pageData();
}

PageData TGetPageDataForm::pageData() const {
  // The colour comes from the current item's data, so Navy gives 0x000080. The title is taken as
  // typed, even when empty.
  return PageData{Edit1->text().toStdString(), TitleSizeSpinEdit->value(),
                  ColorEdit1->currentData().toUInt()};
}

void TGetPageDataForm::OkayButtonClick() { accept(); }

void TGetPageDataForm::FramesPageButtonClick(bool checked) {
  // Unchecking does nothing; the message appears only when Frames Page becomes checked.
  if (checked) dialogs_.showMessage(kFramesNotImplemented);
}

}  // namespace trawlix

#include "moc_GetPageDataForm.cpp"
