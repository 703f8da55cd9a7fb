#include "search/SearchDriver.h"

#include "platform/net/DocumentAddress.h"
#include "search/AccessKey.h"
#include "platform/desktop/FailureLog.h"
#include "platform/secrets/SecretMemory.h"

#include "text/Trim.h"

#include <algorithm>

namespace trawlix {

namespace {

constexpr int kResultsPerRequest = 10;

// Clears a flag when the search ends, however it ends.
class SearchingFlag {
public:
  explicit SearchingFlag(bool &flag) : flag_(flag) { flag_ = true; }
  ~SearchingFlag() { flag_ = false; }
  SearchingFlag(const SearchingFlag &) = delete;
  SearchingFlag &operator=(const SearchingFlag &) = delete;

private:
  bool &flag_;
};

// The cause as a person may see it: a service may quote the key it refused, which stays hidden.
std::string WithoutKey(std::string cause, const std::string &key) {
  constexpr std::size_t kShortestHidden = 4;  // shorter, the key would hide ordinary words
  if (key.size() < kShortestHidden) return cause;
  for (std::size_t at = cause.find(key); at != std::string::npos; at = cause.find(key, at + 3))
    cause.replace(at, key.size(), "...");
  return cause;
}

// What a search shows where a front end has no progress display or result lists: nothing.
class NoProgress final : public SearchProgress {
public:
  void addToHistory(const std::string &) override {}
  void showProgress(int) override {}
  void setProgress(int) override {}
  void hideProgress() override {}
  void setArrayIndexValue(int) override {}
  void setGoogleIndexValue(int) override {}
  void setSliderMaximum(int) override {}
  void setSliderValue(int) override {}
};

class NoResultLists final : public SearchResultLists {
public:
  void clearResultLists() override {}
  void updateArrayListForm() override {}
  void updateArrayListBox() override {}
  void selectFirstLink() override {}
  void navigate(const std::string &) override {}
};

SearchProgress &progressOrNone(SearchProgress *progress) {
  static NoProgress none;
  return progress != nullptr ? *progress : none;
}

SearchResultLists &listsOrNone(SearchResultLists *lists) {
  static NoResultLists none;
  return lists != nullptr ? *lists : none;
}

}  // namespace

SearchDriver::SearchDriver(ResultsStore &store, SearchViews views, KeySource key,
                           const ServiceHosts &hosts)
    : store_(store), form_(views.form), messages_(views.messages),
      progress_(progressOrNone(views.progress)), lists_(listsOrNone(views.lists)),
      key_(std::move(key)), hosts_(hosts), run_([](const std::function<void()> &job) { job(); }) {}

int SearchDriver::RequestCount(int resultsWanted) {
  return std::clamp(resultsWanted, 10, 500) / kResultsPerRequest;
}

void SearchDriver::ClearAllButtonClick() {
  lists_.clearResultLists();
  store_.ClearResultsArray();
}

bool SearchDriver::DoSearchButtonClick() { return search(false); }

bool SearchDriver::DoSearchFromButtonClick() { return search(true); }

bool SearchDriver::search(bool fromStart) {
  // The wait for an answer lets events run; a second search must not start inside the first.
  if (searching_) return false;
  SearchingFlag flag(searching_);

  ClearAllButtonClick();
  const std::string text = form_.searchText();
  if (!fromStart) {
    if (IsBlankText(text)) {
      messages_.showMessage(kEmptyPhraseMessage);
      return false;
    }
    progress_.addToHistory(text);
  }

  // Read here, on the caller's thread: the owner may move the hosts between searches, and the
  // request that waits off this thread gets the address as a value of its own.
  const ServiceHosts hosts = hosts_;
  const std::string endpoint = DefaultSearchEndpoint(hosts);
  const int blocks = RequestCount(form_.resultsWanted());
  const int start0 = fromStart ? form_.startIndex() : 0;
  progress_.showProgress(blocks);
  // The word of the last request that had one: the service keeps the merged list of a query,
  // so each answer says what the list holds so far, sources left out on the way included.
  std::string comments;

  for (int b = 0; b < blocks; ++b) {
    progress_.setProgress(b + 1);
    std::unique_ptr<GoogleSearchResult> answer;
    std::string cause;
    std::string key = key_();
    try {
      run_([&] {
        const std::shared_ptr<GoogleSearchPort> port =
            makePort_ ? makePort_() : MakeGoogleSearchPort(false, endpoint, nullptr);
        answer = port->doGoogleSearch(key, text, kResultsPerRequest * b + start0,
                                      kResultsPerRequest, true, std::string(), false,
                                      std::string(), std::string(), std::string());
      });
    } catch (const SoapError &e) {
      cause = e.cause();
    } catch (const std::exception &e) {
      cause = e.what();
    }
    if (cause.empty() && !answer) cause = "The search service sent no answer.";
    if (!cause.empty()) cause = WithoutKey(cause, key);
    WipeString(key);
    if (!cause.empty()) {
      messages_.showSearchComments(std::string());
      fail(fromStart, cause, hosts);
      return false;
    }
    if (!answer->searchComments.empty()) comments = answer->searchComments;
    if (fromStart) progress_.setGoogleIndexValue(kResultsPerRequest * b);
    const std::size_t taken =
        std::min<std::size_t>(answer->resultElements.size(), kResultsPerRequest);
    for (std::size_t j = 0; j < taken; ++j) {
      const ResultElement &e = answer->resultElements[j];
      progress_.setArrayIndexValue(store_.ArrayIndex());
      // A document of the user's own service is kept by an address that outlives the service's
      // port, so the lists, the history and the master list can open it again another day.
      store_.AppendResult(e.title, KeptResultAddress(e.URL), e.snippet, e.summary,
                          kResultsPerRequest * b + start0 + static_cast<int>(j));
    }
  }

  progress_.setSliderMaximum(store_.ArrayCount() - 1);
  progress_.hideProgress();
  messages_.showSearchComments(comments);
  if (fromStart) lists_.updateArrayListBox();
  lists_.updateArrayListForm();
  if (!fromStart) {
    lists_.selectFirstLink();
    progress_.setSliderValue(0);
  }
  if (store_.ArrayCount() > 0 && !store_.entry(0).URL.empty()) lists_.navigate(store_.entry(0).URL);
  return true;
}

void SearchDriver::fail(bool fromStart, const std::string &cause, const ServiceHosts &hosts) {
  qCInfo(lcFailures, "Search request failed: %s", cause.c_str());
  if (fromStart) {
    messages_.showFailure(kSearchFromFailedMessage, cause);
    messages_.browseURL(AccessKey::KeyAccountPage(hosts));
  } else {
    messages_.showFailure(kSearchFailedMessage, cause);
    progress_.setProgress(0);
    progress_.hideProgress();
  }
}

}  // namespace trawlix
