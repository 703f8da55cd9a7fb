#pragma once

#include "platform/net/ServiceHosts.h"
#include "search/GoogleSearchPort.h"
#include "search/ResultsStore.h"

#include <functional>
#include <memory>
#include <string>

namespace trawlix {

// What a search reads: the phrase and the numbers the user set for it. The main window's search
// panel implements it; the command-line front end implements it from its arguments.
class SearchForm {
public:
  virtual ~SearchForm() = default;

  virtual std::string searchText() const = 0;  // the phrase in the search box
  virtual int resultsWanted() const = 0;       // the number of results asked for
  virtual int startIndex() const = 0;          // the start of "Do Search Starting At:"
};

// What a search tells the user: its messages, the page that issues keys, the service's word.
// Every front end has a way to say these.
class SearchMessages {
public:
  virtual ~SearchMessages() = default;

  virtual void showMessage(const std::string &text) = 0;
  // A failure's fixed message with its cause ("Connection refused", the service's fault
  // string), which a window offers behind the message. By default the message alone.
  virtual void showFailure(const std::string &text, const std::string &cause) {
    static_cast<void>(cause);
    showMessage(text);
  }
  // The service's word on the search just done (its searchComments: which web sources answered
  // and which were left out), shown as it came; empty when it said nothing or the search failed.
  virtual void showSearchComments(const std::string &text) { static_cast<void>(text); }
  // Opens an address outside the program: the page that issues keys, after a failed search.
  virtual void browseURL(const std::string &url) = 0;
};

// How far a search has come, where the phrase went and where the result on view stands: the
// search panel's part, which a terminal has no use for.
class SearchProgress {
public:
  virtual ~SearchProgress() = default;

  virtual void addToHistory(const std::string &phrase) = 0;
  virtual void showProgress(int maximum) = 0;
  virtual void setProgress(int position) = 0;
  virtual void hideProgress() = 0;
  virtual void setArrayIndexValue(int value) = 0;
  virtual void setGoogleIndexValue(int value) = 0;
  virtual void setSliderMaximum(int maximum) = 0;
  // Puts the result on view at value; the result is shown even where the slider stood already.
  virtual void setSliderValue(int value) = 0;
};

// The lists that show the store and the pane that opens its first result: the main window's
// part, which a terminal has no use for.
class SearchResultLists {
public:
  virtual ~SearchResultLists() = default;

  // Empties both result lists (the store is the driver's).
  virtual void clearResultLists() = 0;
  virtual void updateArrayListForm() = 0;  // rebuild the results window's list from the store
  virtual void updateArrayListBox() = 0;   // rebuild the main window's hidden list from the store
  virtual void selectFirstLink() = 0;
  virtual void navigate(const std::string &url) = 0;
};

// Everything a search reads from and shows on. A front end without a progress display or result
// lists leaves those out, and the search goes on without them.
struct SearchViews {
  SearchForm &form;
  SearchMessages &messages;
  SearchProgress *progress = nullptr;
  SearchResultLists *lists = nullptr;
};

// Turns the phrase in the search box into results in the store, ten per request.
class SearchDriver {
public:
  using PortFactory = std::function<std::shared_ptr<GoogleSearchPort>()>;
  using KeySource = std::function<std::string()>;
  using Runner = std::function<void(const std::function<void()> &)>;

  static constexpr const char *kEmptyPhraseMessage = "You must enter a search term first!";
  static constexpr const char *kSearchFailedMessage =
      "Unable to do Google search!\rGoogle engine may be busy. Try search again later..\r\r"
      "Or possibly Google Key is invalid.\rDo you have a Google Key? Use Help menu to get key";
  static constexpr const char *kSearchFromFailedMessage =
      "Error doing Google search! Do you have a Google Key?";

  // The key is read at every request, so a key changed between searches takes effect at once.
  // hosts are the caller's, kept for the driver's life and read at the start of every search, so
  // a search follows hosts moved since the last one: the requests go to the default endpoint on
  // their search API host, and their page that issues keys is opened after a failed "Do Search
  // Starting At:".
  SearchDriver(ResultsStore &store, SearchViews views, KeySource key, const ServiceHosts &hosts);

  // How each request gets its binding, in place of a fresh one to the hosts' default endpoint.
  void setPortFactory(PortFactory factory) { makePort_ = std::move(factory); }
  // How a blocking request is waited for: by default in place.
  void setRunner(Runner runner) { run_ = std::move(runner); }

  // "Do Search": from result 0, the phrase goes into the history. Returns true when every
  // request succeeded.
  bool DoSearchButtonClick();
  // "Do Search Starting At:": from the start index, the history is left alone.
  bool DoSearchFromButtonClick();

  // Empties both result lists and the store.
  void ClearAllButtonClick();

  bool searching() const { return searching_; }

  // Requests for a number of results wanted: one per ten, within 10 to 500 results.
  static int RequestCount(int resultsWanted);

private:
  bool search(bool fromStart);
  void fail(bool fromStart, const std::string &cause, const ServiceHosts &hosts);

  ResultsStore &store_;
  SearchForm &form_;
  SearchMessages &messages_;
  SearchProgress &progress_;
  SearchResultLists &lists_;
  KeySource key_;
  const ServiceHosts &hosts_;
  PortFactory makePort_;
  Runner run_;
  bool searching_ = false;
};

}  // namespace trawlix
