#pragma once

#include "platform/desktop/Dialogs.h"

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
  // The text goes with the other messages; its cause is kept beside it.
  void showFailure(const std::string &text, const std::string &cause) override {
    messages.push_back(text);
    causes.push_back(cause);
  }
  void showError(const std::string &text) override { errors.push_back(text); }
  // Answers from confirmAnswers in order; No once they run out.
  bool confirm(const std::string &question) override {
    questions.push_back(question);
    if (confirmAnswers.empty()) return false;
    const bool yes = confirmAnswers.front();
    confirmAnswers.pop_front();
    return yes;
  }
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

  bool chooseSaveFile(FileDialogState &state) override { return chooseFile(state, "save"); }
  bool chooseOpenFile(FileDialogState &state) override { return chooseFile(state, "open"); }
  bool chooseExistingFile(FileDialogState &state) override { return chooseFile(state, "existing"); }

  // Queues the answer to the next file dialog: a path means OK with that path, nullopt Cancel.
  void chooseNext(std::optional<std::string> path) { files.push_back(std::move(path)); }

  // Queues the answer to the next input box: a text means OK with that text, nullopt means Cancel.
  void answerNext(std::optional<std::string> answer) { answers.push_back(std::move(answer)); }

  std::vector<std::string> messages;
  std::vector<std::string> causes;  // of the failures among the messages, in order
  std::vector<std::string> errors;
  std::vector<Input> inputs;
  std::vector<std::string> questions;
  std::deque<bool> confirmAnswers;
  std::deque<std::optional<std::string>> answers;
  // Every file dialog shown: its kind and the state it was shown with.
  struct FileDialog {
    std::string kind;
    FileDialogState shown;
  };
  std::vector<FileDialog> fileDialogs;
  std::deque<std::optional<std::string>> files;

private:
  bool chooseFile(FileDialogState &state, const char *kind) {
    fileDialogs.push_back({kind, state});
    if (files.empty()) return false;
    std::optional<std::string> path = files.front();
    files.pop_front();
    if (!path) return false;
    state.fileName = *path;
    return true;
  }
};

}  // namespace trawlix::test
