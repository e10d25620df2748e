#pragma once
// The window's captions were laid out for a narrow face; where the face at hand is wider, a
// caption that would run under its neighbour is set a little smaller instead, so that every
// place, size and text stays as the window description has it.
class QWidget;

namespace zorvan {

// Shrinks the font of every one-line label below window whose caption is wider than the label.
void FitCaptions(QWidget& window);

} // namespace zorvan
