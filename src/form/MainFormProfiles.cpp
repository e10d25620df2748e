// The model's profile rules: switching by list, button and program, New, Rename and Delete.
#include "MainForm.h"

#include "Exception.h"
#include "OwnJoystick.h"
#include "FormTexts.h"
#include "ProcessList.h"

namespace zorvan {

namespace {
// Names are typed: blanks around them are no part of them.
std::string WithoutOuterBlanks(const std::string& text) {
  constexpr const char* kBlanks = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}
} // namespace

void MainForm::ShowProfiles() {
  ProfileStrip strip;
  for (int32_t k = 0; k < profiles_.Count(); ++k) strip.titles.push_back(ProfileTitle(profiles_, k));
  strip.active = profiles_.active;
  strip.name = ProfileTitle(profiles_, profiles_.active);
  strip.program = profiles_.profiles[static_cast<size_t>(profiles_.active)].program;
  strip.canDelete = profiles_.Count() > 1;
  const Profile& active = profiles_.profiles[static_cast<size_t>(profiles_.active)];
  if (active.stepButton >= 0)
    strip.stepButton = SwitchText(active.stepButton) + " on ID " + std::to_string(active.stepJoy);
  strip.stepScanCaption = stepArming_ != 0 ? texts::kPress : texts::kScan;
  strip.canClearStep = active.stepButton >= 0 || stepArming_ != 0;
  view_.ShowProfiles(strip);
}

namespace {
TzrvMapping::ButtonMap ButtonsOf(const ButtonRows& rows) {
  TzrvMapping made;
  ButtonRowsIntoStore(rows, made);
  return made.Buttons();
}
} // namespace

std::vector<EngineProfile> MainForm::EngineProfiles(const std::shared_ptr<const TzrvMapping>& loaded) {
  std::vector<EngineProfile> made;
  made.reserve(static_cast<size_t>(profiles_.Count()));
  for (int32_t k = 0; k < profiles_.Count(); ++k) {
    const Profile& p = profiles_.profiles[static_cast<size_t>(k)];
    EngineProfile e;
    e.stepJoy = p.stepJoy;
    e.stepButton = p.stepButton;
    auto store = std::make_shared<TzrvMapping>();
    if (k == profiles_.active) {
      e.rows = rows_;
      RowsIntoStore(rows_, *store);
      ButtonRowsIntoStore(buttonRows_, *store);
    } else {
      e.rows = p.rows;
      e.rows.targetJoy = rows_.targetJoy; // one virtual joystick for all
      RowsIntoStore(e.rows, *store);
      store->Buttons() = p.buttons;
    }
    e.store = k == profiles_.active && loaded ? loaded : std::shared_ptr<const TzrvMapping>(std::move(store));
    made.push_back(std::move(e));
  }
  return made;
}

uint32_t MainForm::SendProfiles(engine_command::Profiles::Use use, const std::shared_ptr<const TzrvMapping>& loaded) {
  std::vector<EngineProfile> profiles = EngineProfiles(loaded);
  store_ = profiles[static_cast<size_t>(profiles_.active)].store;
  // Whatever the rows name, nothing is relayed from the program's own virtual joystick: its
  // input is the relay's output.
  uint32_t named = 0;
  for (EngineProfile& p : profiles) {
    if (const uint32_t ids = SourceIds(*p.store) & ownIds_; ids != 0) {
      named |= ids;
      p.store = WithoutSources(*p.store, ownIds_);
    }
    if (IsOwnJoystick(p.stepJoy)) {
      named |= 1u << p.stepJoy;
      p.stepJoy = -1;
      p.stepButton = -1;
    }
  }
  engine_.Apply(engine_command::Profiles{std::move(profiles), profiles_.active, use});
  return named;
}

void MainForm::EnterProfile(int32_t to) {
  Profile& leaving = profiles_.profiles[static_cast<size_t>(profiles_.active)];
  leaving.rows = rows_;
  leaving.buttons = ButtonsOf(buttonRows_);
  // Nothing of the profile left behind carries over: learning on both pages ends, and row
  // notices held for the display belong to the rows that were shown.
  StopAxisLearning();
  EndButtonLearning();
  StopStepLearning();
  for (int row = 0; row < kMappingRowCount; ++row) held_.ForgetRow(row);
  profiles_.active = to;
  const Profile& coming = profiles_.profiles[static_cast<size_t>(to)];
  const int32_t target = rows_.targetJoy; // one virtual joystick for all
  rows_ = coming.rows;
  rows_.targetJoy = target;
  TzrvMapping kept;
  kept.Buttons() = coming.buttons;
  const VirtualJoyOptions options = buttonRows_.device;
  zorvan::StoreIntoButtonRows(kept, buttonRows_);
  buttonRows_.device = options;
}

void MainForm::ShowEnteredProfile() {
  ShowSdlIgnoreLine();
  ShowRows();
  view_.ShowButtonRows(buttonRows_);
  ShowProfiles();
  UpdateUnsavedMark();
}

void MainForm::SwitchProfile(int32_t to) {
  if (to < 0 || to >= profiles_.Count() || to == profiles_.active || !store_) return;
  EnterProfile(to);
  // As after an edit: every axis whose source changes waits for pickup. The relay takes the
  // profile over before the window shows it: on a slow machine showing the rows takes long.
  SendProfiles(engine_command::Profiles::Use::Switched);
  ShowEnteredProfile();
}

void MainForm::TakeProfileSwitch(int32_t profile) {
  if (profile < 0 || profile >= profiles_.Count()) return;
  if (profile != profiles_.active) {
    EnterProfile(profile);
    store_ = EngineProfiles()[static_cast<size_t>(profile)].store;
  } else {
    // Stepped round to the same profile: learning ends all the same.
    StopAxisLearning();
    EndButtonLearning();
    StopStepLearning();
    for (int row = 0; row < kMappingRowCount; ++row) held_.ForgetRow(row);
  }
  ShowEnteredProfile();
}

void MainForm::NewProfile() {
  Profile copy = profiles_.profiles[static_cast<size_t>(profiles_.active)];
  copy.rows = rows_;
  copy.buttons = ButtonsOf(buttonRows_);
  copy.name.clear();
  copy.program.clear(); // one program makes one profile
  profiles_.profiles.push_back(std::move(copy));
  SwitchProfile(profiles_.Count() - 1);
}

void MainForm::RenameProfile(const std::string& name) {
  profiles_.profiles[static_cast<size_t>(profiles_.active)].name = WithoutOuterBlanks(name);
  ShowProfiles();
  UpdateUnsavedMark();
}

void MainForm::EditProgram(const std::string& program) {
  profiles_.profiles[static_cast<size_t>(profiles_.active)].program = WithoutOuterBlanks(program);
  UpdateUnsavedMark();
}

void MainForm::DeleteProfile() {
  if (profiles_.Count() <= 1) throw Exception("The last profile cannot be deleted.");
  const int32_t gone = profiles_.active;
  if (!view_.AskDeleteProfile(ProfileTitle(profiles_, gone))) return;
  SwitchProfile(gone > 0 ? gone - 1 : 1);
  profiles_.profiles.erase(profiles_.profiles.begin() + gone);
  if (profiles_.active > gone) --profiles_.active;
  SendProfiles(engine_command::Profiles::Use::Renumbered);
  watch_.Reset(); // its profile numbers moved
  ShowProfiles();
  UpdateUnsavedMark();
}

void MainForm::WatchPrograms() {
  bool any = false;
  for (const Profile& p : profiles_.profiles) any = any || !p.program.empty();
  // Without a program name nothing is read.
  if (!any && watch_.Game() < 0) return;
  const int32_t to = watch_.Update(programList_ ? programList_() : RunningProgramNames(), profiles_);
  if (to >= 0) SwitchProfile(to);
}

// ---- The step button

void MainForm::StopStepLearning() {
  if (stepArming_ == 0) return;
  stepArming_ = 0;
  engine_.Apply(engine_command::LearnStep{false, -1});
}

void MainForm::LearnStepButton() {
  // The virtual joystick is passed over: its buttons are the relayed ones.
  stepArming_ = engine_.Apply(engine_command::LearnStep{true, rows_.targetJoy});
  ShowProfiles();
}

void MainForm::ClearStepButton() {
  StopStepLearning();
  Profile& active = profiles_.profiles[static_cast<size_t>(profiles_.active)];
  const bool had = active.stepButton >= 0;
  active.stepJoy = active.stepButton = -1;
  if (had && store_) SendProfiles(engine_command::Profiles::Use::Edited);
  ShowProfiles();
  UpdateUnsavedMark();
}

void MainForm::TakeStepLearned(const EngineOutcome::Learned& learned) {
  // A press for an arming since ended or replaced is no answer.
  if (learned.arming == 0 || learned.arming != stepArming_) return;
  stepArming_ = 0;
  Profile& active = profiles_.profiles[static_cast<size_t>(profiles_.active)];
  if (!learned.failed && learned.joystick >= 0 && learned.buttons != 0) {
    active.stepJoy = learned.joystick;
    active.stepButton = ButtonIndexOfMask(learned.buttons);
    // The engine reads the new button as it is now: the press that taught it steps nothing.
    if (store_) SendProfiles(engine_command::Profiles::Use::Edited);
  }
  ShowProfiles();
  UpdateUnsavedMark();
}

} // namespace zorvan
