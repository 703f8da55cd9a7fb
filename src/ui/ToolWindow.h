#pragma once

#include <string>

class QWebEngineProfile;
class QWidget;

namespace trawlix {

class BrowserControl;
class Dialogs;
class ProgramState;
struct NewWindowRequest;

// What a tool window asks of the main window: its browser pane, the links list and preview that
// follow the pane, and the result on view. The main window implements it; tool windows never see
// the main window's class or widgets.
class MainPane {
public:
  virtual ~MainPane() = default;

  // The browser pane: showing a page is its Navigate; the page on view is its LocationURL,
  // LocationName and Document.
  virtual BrowserControl &Webbrowser1() = 0;
  // Refills the links list from the page in the pane.
  virtual void FillLinksList() = 0;
  // Puts the preview in use and loads address into it; the preview window comes up.
  virtual void PreviewURL(const std::string &address) = 0;
  // The preview is no longer in use: its window goes down.
  virtual void closePreview() = 0;
  // The result on view: the main window's index slider, its position and range.
  virtual int resultPosition() const = 0;
  virtual void setResultPosition(int n) = 0;
  virtual int resultMinimum() const = 0;
  virtual int resultMaximum() const = 0;
  // The "Results" toggle (Window > Results): shows or closes the results window.
  virtual void ShowArrayListButtonClick() = 0;
  // Where a page's request for a new window goes, by the main pane's pop-up rule.
  virtual void NewWindow2(NewWindowRequest &request) = 0;
};

// What every tool window is created with. A window that needs more brings a context of its own
// that holds this one.
struct ToolWindowContext {
  ProgramState &state;
  Dialogs &dialogs;
  MainPane &main;
  // The main window: tool windows stay above it and are placed beside it.
  QWidget &mainWindow;
  QWebEngineProfile *browserProfile = nullptr;  // nullptr: the program's shared profile
};

}  // namespace trawlix
