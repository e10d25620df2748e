/*
 * Gives the form's tests recording doubles for its two ways out, the view and the message boxes.
 * Calls from the model overwrite public fields that a test reads afterwards, while the counters
 * and the lists of questions, errors and notices only grow. A test that counts therefore compares
 * with an earlier value, clears the list or starts from a fresh object. Answers to questions are
 * set before the model asks and are handed back unchanged. Nothing here calls back into the model.
 */
#pragma once
// A face without a toolkit: it keeps what the model showed last and answers the questions as
// a test tells it.
#include "ErrorReport.h"
#include "FormView.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace zorvan::test {

class FakeView : public FormView {
public:
  std::vector<std::string> items;      // the whole items
  std::vector<std::string> shortItems; // the closed boxes' items
  int itemShows = 0;
  // -1 means that nothing was shown yet, which keeps it apart from a shown joystick 0.
  int32_t shownJoystick = -1;
  int32_t target = -1;
  std::array<MappingRow, kMappingRowCount> rows{};
  std::array<std::string, kMappingRowCount> scanCaptions{};
  ButtonRows buttonRows;
  // Holds entries only for rows that got a caption, unlike the fixed array for the axis rows.
  std::map<int, std::string> buttonCaptions;
  GeneralTexts general;
  StatusFigures figures;
  // Read this before the figures: clearing drops only this flag and leaves the old numbers in
  // place.
  bool figuresShown = false;
  std::string remembered;
  bool canForget = false;
  bool relayOn = false;
  std::string relayCaption = "On";
  int32_t tickInterval = 0;
  bool ticking = false;
  std::string deviceLine;
  bool unsaved = false;
  std::string settingsFile;
  ProfileStrip profiles;

  std::vector<std::string> deleteQuestions;
  bool deleteAnswer = true;
  int unsavedQuestions = 0;
  UnsavedAnswer unsavedAnswer = UnsavedAnswer::Cancel;
  std::string sdlIgnoreLine;
  int sdlIgnoreShows = 0;
  std::string gameLaunchLine;
  HideRuleView hideRule;
  int hideRuleShows = 0;

  void ShowJoystickItems(const std::vector<JoystickItem>& shown) override {
    items.clear();
    shortItems.clear();
    for (const JoystickItem& item : shown) {
      items.push_back(item.text);
      shortItems.push_back(item.shortText);
    }
    ++itemShows;
  }
  void ShowShownJoystick(int32_t index) override { shownJoystick = index; }
  void ShowTarget(int32_t index) override { target = index; }
  // The checked access throws std::out_of_range for a bad row; a negative one becomes a huge index
  // in the cast and throws as well.
  void ShowRow(int row, const MappingRow& values) override { rows.at(static_cast<size_t>(row)) = values; }
  void ShowRowScanCaption(int row, const char* caption) override {
    // Copies the characters, so the caption must not be null but need not outlive the call.
    scanCaptions.at(static_cast<size_t>(row)) = caption;
  }
  void ShowButtonRows(const ButtonRows& shown) override { buttonRows = shown; }
  void ShowButtonScanCaption(int row, const char* caption) override { buttonCaptions[row] = caption; }
  void ShowSdlIgnoreLine(const std::string& line) override {
    sdlIgnoreLine = line;
    ++sdlIgnoreShows;
  }
  void ShowGameLaunchLine(const std::string& line) override { gameLaunchLine = line; }
  void ShowHideRule(const HideRuleView& shown) override {
    hideRule = shown;
    ++hideRuleShows;
  }
  void ShowGeneralTexts(const GeneralTexts& texts) override { general = texts; }
  void ShowStatusFigures(const StatusFigures& shown) override {
    figures = shown;
    figuresShown = true;
  }
  void ClearStatusFigures() override { figuresShown = false; }
  void ShowRemembered(const std::string& text, bool forget) override {
    remembered = text;
    canForget = forget;
  }
  void ShowRelay(bool on, const char* caption) override {
    relayOn = on;
    relayCaption = caption;
  }
  void RunTicks(int32_t intervalMs) override {
    tickInterval = intervalMs;
    ticking = true;
  }
  // Leaves the last interval readable, so a test for a running tick has to look at the flag.
  void StopTicks() override { ticking = false; }
  void ShowDeviceLine(const std::string& text) override { deviceLine = text; }
  void ShowUnsaved(bool mark) override { unsaved = mark; }
  void ShowSettingsFile(const std::string& path) override { settingsFile = path; }
  void ShowProfiles(const ProfileStrip& strip) override { profiles = strip; }
  bool AskDeleteProfile(const std::string& profile) override {
    deleteQuestions.push_back(profile);
    return deleteAnswer;
  }
  UnsavedAnswer AskUnsaved() override {
    ++unsavedQuestions;
    return unsavedAnswer;
  }
};

struct Box {
  std::string text;
  bool blocking = false;
};

// Drops the titles and keeps the texts. Presenting an error does not make Showing() true, and
// CloseAll() is only counted: the open flag changes when a test changes it.
class RecordingBoxes : public ErrorPresenter {
public:
  std::vector<Box> errors;
  std::vector<std::string> notices;
  bool open = false; // a test keeps a box "open"
  int closeAlls = 0;

  void Present(const std::string&, const std::string& text, bool blocking) override {
    errors.push_back({text, blocking});
  }
  bool Showing() const override { return open; }
  void Inform(const std::string&, const std::string& text) override { notices.push_back(text); }
  void CloseAll() override { ++closeAlls; }
};

} // namespace zorvan::test
