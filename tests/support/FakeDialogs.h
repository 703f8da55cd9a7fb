#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace trawlix::test {

// Dialogs that record every text shown and answer input boxes from a script.
class FakeDialogs : public Dialogs {
public:
  struct Input {
    std::string caption;
    std::string prompt;
    std::string initial;
    bool masked = false;
  };

  void showMessage(const std::string &text) override { messages.push_back(text); }
  void showError(const std::string &text) override { errors.push_back(text); }
  bool inputBox(const std::string &caption, const std::string &prompt, std::string &value,
                bool masked) override {
    inputs.push_back({caption, prompt, value, masked});
    if (answers.empty()) return false;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    if (!answer) return false;
    value = *answer;
    return true;
  }

  // Queues the answer to the next input box: a text means OK with that text, nullopt means Cancel.
  void answerNext(std::optional<std::string> answer) { answers.push_back(std::move(answer)); }

  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<Input> inputs;
  std::deque<std::optional<std::string>> answers;
};

}  // namespace trawlix::test
