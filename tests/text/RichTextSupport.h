#pragma once

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdlib>
#include <vector>

namespace trawlix::test {

// Text documents lay out with fonts, which need one Qt GUI application; the suite's tests share one
// on the offscreen platform.
inline void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "test_text";
  static char *argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

// The document's text fragments in order, each with its format.
inline std::vector<QTextFragment> Fragments(const QTextDocument &doc) {
  std::vector<QTextFragment> fragments;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) fragments.push_back(it.fragment());
  return fragments;
}

}  // namespace trawlix::test
