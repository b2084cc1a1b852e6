#pragma once

class QLineEdit;

namespace Quillmere::Tasks::App::Controls {

// Keeps a line edit at least as wide as its hint (the placeholder), so the hint shows whole in every
// language instead of being cut off with "…": the box's minimum width follows the hint's width in the
// box's font, again whenever the font or style changes. The hint is set before. UI thread.
class HintWidth {
public:
    static void Fit(QLineEdit* box);
    // The width the box needs for its whole hint, frame and margins included.
    static int Needed(const QLineEdit* box);
};

} // namespace Quillmere::Tasks::App::Controls
