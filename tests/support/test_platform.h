#pragma once

#include "base/platform_services.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace pavlon::test {

// Platform services answered by the test: messages are recorded, prompts take queued answers.
class TestPlatform : public PlatformServices {
 public:
  struct Message {
    QString caption;
    QString text;
    MessageIcon icon;
    bool offeredSilence = false;  // it had the "Don't show more for this file" button
    bool fixedPitch = false;
  };

  void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override {
    Record({caption, text, icon});
  }
  bool ShowMessageOfferingSilence(const QString& caption, const QString& text, MessageIcon icon) override {
    Record({caption, text, icon, true});
    if (silenceAnswers.empty()) return false;
    const bool silence = silenceAnswers.front();
    silenceAnswers.pop_front();
    return silence;
  }
  void ShowFixedPitchMessage(const QString& caption, const QString& text, MessageIcon icon) override {
    Record({caption, text, icon, false, true});
  }
  bool AskYesNo(const QString& caption, const QString& text) override {
    questions.push_back({caption, text, MessageIcon::Question});
    if (yesNoAnswers.empty()) return false;
    const bool yes = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return yes;
  }
  std::optional<QString> OpenFileName(const QString& title, const QString& filters, const QString& startFolder,
                                      const QString& preselected) override {
    openFileRequests.push_back({title, filters, startFolder, preselected});
    return Next(fileAnswers);
  }
  std::optional<QString> ChooseDataSource(const DataSourceChoices& choices) override {
    dataSourcePrompts.push_back(choices);
    return Next(dataSourceAnswers);
  }
  void SetWaitPointer(bool waiting) override { waitDepth += waiting ? 1 : -1; }
  void ShowStatus(const QString& text) override { statuses << text; }

  QStringList Captions() const {
    QStringList captions;
    for (const Message& message : messages) captions << message.caption;
    return captions;
  }

  std::vector<Message> messages;
  std::vector<Message> questions;  // the Yes/No questions asked, answered from yesNoAnswers (No when none is left)
  std::deque<bool> yesNoAnswers;
  std::deque<bool> silenceAnswers;  // "Don't show more" chosen or not, in turn (not when none is left)
  // Called with every message as it is shown, before it is answered (a test may act while a run waits on it).
  std::function<void(const Message&)> onMessage;
  std::vector<QStringList> openFileRequests;  // title, filters, start folder, preselected file
  std::vector<DataSourceChoices> dataSourcePrompts;
  std::deque<std::optional<QString>> fileAnswers;
  std::deque<std::optional<QString>> dataSourceAnswers;
  QStringList statuses;
  int waitDepth = 0;

 private:
  void Record(const Message& message) {
    messages.push_back(message);
    if (onMessage) onMessage(message);
  }
  static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace pavlon::test
