#pragma once

#include <QtGlobal>

class QString;

// The one place that decides whether a prompt may wait for a person. Batch runs and tests have
// nobody to answer, so every message box and question asks here first and, when nobody is there,
// logs itself and takes its safe default instead of blocking.
namespace Prompts {

// Overrides the automatic choice: start-up turns prompts off for batch mode; a test may turn
// them on to drive a real dialog.
void setInteractive(bool interactive);
// Forgets any override and goes back to the automatic choice.
void resetInteractive();

// Whether a prompt may be shown now. Without an override: only under a QApplication on a real
// display (not the "offscreen" or "minimal" platform). Never without a QApplication or off the
// GUI thread, whatever the override says: no window can be shown there.
bool isInteractive();

// Logs a prompt that nobody saw and the answer taken for it:
// "Prompt (no user): "<title>": "<text>" -> <answer>".
void logUnanswered(QtMsgType level, const QString &title, const QString &text, const QString &answer);

} // namespace Prompts
