#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QSocketNotifier;

// Closes the window, as its Quit command does, when the process is asked to end: SIGTERM (a
// session manager at logout), SIGINT (Ctrl-C in the terminal) or SIGHUP (the terminal went away).
// The handler only writes the signal's number into a socket pair; the window is closed from the
// event loop. Work in progress (an import, a progress window) is waited for; a dialog that waits for
// an answer is cancelled first. A second signal ends the process at once, as it would without
// this.
//
// A run without a window (a batch import) gives stop instead: it is called from the event loop
// with the signal's number, and the run ends its work as an Abort would.
//
// Start-up takes the signals over before it locks the data folder, with neither: a signal then
// cancels a question that waits for an answer, and start-up ends at its next step (see poll), so
// that no lock is left behind.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    TerminationSignals() = default;
    // busy: true while work runs that the window must not be closed under.
    TerminationSignals(QWidget *window, std::function<bool()> busy);
    explicit TerminationSignals(std::function<void(int)> stop);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Takes over the three signals; false (with a warning) when they cannot be caught.
    bool install();
    // What a signal does once start-up is over; one received before is handled by start-up.
    void closeWindow(QWidget *window, std::function<bool()> busy);
    void stopRun(std::function<void(int)> stop);
    // The first signal received, 0 before one.
    int received() const { return m_received; }
    // As received, taking in a signal that waits for the event loop: for work without one.
    int poll();
    // "SIGTERM", "SIGINT" or "SIGHUP".
    static QString name(int number);

private:
    void readSignal();
    void closeWhenIdle();
    static void restoreDefaults();

    QPointer<QWidget> m_window;
    std::function<bool()> m_busy;
    std::function<void(int)> m_stop;
    QSocketNotifier *m_notifier = nullptr;
    bool m_closing = false;
    int m_received = 0;
};
