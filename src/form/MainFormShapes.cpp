// The shape page's half of the form model: the chosen row, the draft, copying and learning the
// second source. Edits reach the relay as any row edit does.
#include "MainForm.h"

#include "FormTexts.h"

#include <cstdlib>

namespace zorvan {

namespace {

constexpr uint32_t kAxisFlags[6] = {JOY_RETURNX, JOY_RETURNY, JOY_RETURNZ, JOY_RETURNR, JOY_RETURNU, JOY_RETURNV};

// The six axes of a joystick in one reading; none when it does not answer.
std::optional<std::array<int32_t, 6>> ReadAxes(TJoystick& joystick, int32_t id) {
  if (id < 0 || !joystick.IsPresent(id)) return std::nullopt;
  if (joystick.Controller() != id) joystick.SetController(id);
  std::array<int32_t, 6> axes{};
  for (size_t a = 0; a < axes.size(); ++a)
    if (joystick.TryPosition(kAxisFlags[a], axes[a]) != JOYERR_NOERROR) return std::nullopt;
  return axes;
}

} // namespace

void MainForm::ShapeChanged() { ++shapePage_.revision; }

void MainForm::SyncShapePage() {
  const std::optional<TAxisShape>& shape = rows_.rows[static_cast<size_t>(shapePage_.row)].shape;
  if (shapeSynced_ && shape == shapeShown_) return;
  shapeSynced_ = true;
  shapeShown_ = shape;
  shapePage_.draft = DraftOf(shape);
  shapePage_.fault.clear();
  const TAxisShape drawn = shape.value_or(TAxisShape{});
  shapeCompiled_ = CompileShape(drawn);
  shapePage_.plot = MakeShapePlot(drawn, shapeCompiled_);
  ShapeChanged();
}

const ShapePageState& MainForm::ShapePage() {
  SyncShapePage();
  return shapePage_;
}

void MainForm::StopShapeLearning() {
  if (!shapeLearning_.armed) return;
  shapeLearning_ = {};
  shapePage_.scanCaption = shape_page::kScan;
  ShapeChanged();
}

void MainForm::ChooseShapeRow(int row) {
  if (row < 0 || row >= kMappingRowCount || row == shapePage_.row) return;
  StopShapeLearning();
  shapePage_.row = row;
  shapeSynced_ = false;
  SyncShapePage();
}

void MainForm::EditShape(const ShapeDraft& draft) {
  SyncShapePage();
  shapePage_.draft = draft;
  DraftReading read = ReadDraft(draft);
  if (read.fault.empty() && read.shape && read.shape->Second && IsOwnJoystick(read.shape->Second->SourceJoy))
    read = {std::nullopt, texts::kOwnJoystickRefused};
  shapePage_.fault = read.fault;
  ShapeChanged();
  if (!read.fault.empty()) return;
  MappingRow& row = rows_.rows[static_cast<size_t>(shapePage_.row)];
  if (row.shape == read.shape) return;
  row.shape = read.shape;
  // The draft stays as typed ("2.50" is not rewritten to "2.5" under the user's cursor).
  shapeShown_ = row.shape;
  const TAxisShape drawn = row.shape.value_or(TAxisShape{});
  shapeCompiled_ = CompileShape(drawn);
  shapePage_.plot = MakeShapePlot(drawn, shapeCompiled_);
  RowsEdited();
}

void MainForm::DragShapePoint(int32_t handle, PlotPoint to) {
  SyncShapePage();
  const std::optional<TAxisShape>& shape = rows_.rows[static_cast<size_t>(shapePage_.row)].shape;
  if (!shape) return;
  const std::optional<std::vector<TCurvePoint>> points = DraggedPoints(*shape, handle, to);
  if (!points) return;
  // The shape as applied, not a draft that may hold a fault, with the point moved.
  ShapeDraft draft = DraftOf(shape);
  draft.points = PointsText(*points);
  EditShape(draft);
}

void MainForm::CopyShapeToRows(uint32_t rows) {
  SyncShapePage();
  const std::optional<TAxisShape> shape = rows_.rows[static_cast<size_t>(shapePage_.row)].shape;
  bool changed = false;
  for (int r = 0; r < kMappingRowCount; ++r) {
    if ((rows >> r & 1u) == 0 || r == shapePage_.row) continue;
    MappingRow& row = rows_.rows[static_cast<size_t>(r)];
    if (row.shape == shape) continue;
    row.shape = shape;
    changed = true;
  }
  if (changed) RowsEdited();
}

void MainForm::LearnSecondSource() {
  SyncShapePage();
  const int32_t joy = shapePage_.draft.secondJoy;
  if (joy < 0 || IsOwnJoystick(joy)) {
    report_.Inform(joy < 0 ? shape_page::kScanNeedsSecondJoystick : texts::kOwnJoystickRefused);
    return;
  }
  // Clicked again, it starts over from where the axes are now.
  shapeLearning_ = {true, joy, {}, false};
  shapePage_.scanCaption = shape_page::kMove;
  ShapeChanged();
}

ShapeDot MainForm::ShapeFrame() {
  SyncShapePage();
  const MappingRow& row = rows_.rows[static_cast<size_t>(shapePage_.row)];
  const std::optional<TSecondSource> second =
      row.shape && row.shape->Second ? row.shape->Second : std::nullopt;
  const int32_t learnJoy = shapeLearning_.armed ? shapeLearning_.joystick : -1;
  struct Reading {
    std::optional<std::array<int32_t, 6>> first, second, learning;
  };
  const bool mapped = row.sourceJoy >= 0 && row.sourceAxis >= 0;
  // Nothing to read, nothing to ask the engine for.
  if (!mapped && learnJoy < 0) return {};
  TJoystick& joystick = joystick_;
  const Reading reading = engine_.Ask([&] {
    // A joystick that cannot be read gives no dot (or is waited for, while learning) rather
    // than fail every frame; the relay reports its failures.
    const auto read = [&](int32_t id) -> std::optional<std::array<int32_t, 6>> {
      try {
        return ReadAxes(joystick, id);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
    Reading r;
    if (mapped) r.first = read(row.sourceJoy);
    if (mapped && second) r.second = second->SourceJoy == row.sourceJoy ? r.first : read(second->SourceJoy);
    if (learnJoy >= 0) r.learning = learnJoy == row.sourceJoy && r.first ? r.first : read(learnJoy);
    return r;
  });

  if (shapeLearning_.armed && reading.learning) {
    const std::array<int32_t, 6>& now = *reading.learning;
    if (!shapeLearning_.started) {
      shapeLearning_.start = now;
      shapeLearning_.started = true;
    } else {
      int32_t moved = -1, travel = 0;
      for (size_t a = 0; a < now.size(); ++a) {
        const int32_t t = std::abs(now[a] - shapeLearning_.start[a]);
        if (t > travel) {
          travel = t;
          moved = static_cast<int32_t>(a);
        }
      }
      if (travel >= shape_page::kLearnTravel) {
        ShapeDraft draft = shapePage_.draft;
        draft.merged = true;
        draft.secondJoy = shapeLearning_.joystick;
        draft.secondAxis = moved;
        StopShapeLearning();
        EditShape(draft);
      }
    }
  }

  ShapeDot dot;
  if (!reading.first || (second && !reading.second)) return dot;
  const auto inverted = [](int32_t v, bool invert) { return invert ? 65535 - v : v; };
  const int32_t a = inverted((*reading.first)[static_cast<size_t>(row.sourceAxis)], row.invert);
  const int32_t b = second ? inverted((*reading.second)[static_cast<size_t>(second->SourceAxis)], second->Invert) : 0;
  // Across: the value the deadzones and the curve take, the merge's when there is one.
  dot.input = second ? MergeSources(second->Op, a, b) : std::clamp(a, kAxisMin, kAxisMax);
  dot.output = ShapedValue(shapeCompiled_, dot.input);
  dot.at = PlotPointOf(dot.input, dot.output);
  dot.shown = true;
  return dot;
}

} // namespace zorvan
