#pragma once

#include <QString>

#include <functional>

class QWidget;
struct ReportLimits;

// Runs a report off the GUI thread, on the runner's own connection, while a progress window with a
// Cancel button keeps the dialog responsive; the run stops at the time limit.
class ReportProgress
{
public:
    // How long a report may run: the setting "timeLimit" of the "ReportExporter" preferences, in
    // seconds; 60 when it is unset or not a positive number.
    static int timeLimitSeconds();

    // Runs work on a worker thread with limits for the open database, the time limit and the Cancel
    // button of a progress window (object name "reportProgress", window-modal over parent), and
    // waits for it with the events flowing. What work returned.
    static bool run(QWidget *parent, const QString &label, const std::function<bool(const ReportLimits &)> &work);
};
