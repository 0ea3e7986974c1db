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
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // busy: true while work runs that the window must not be closed under.
    TerminationSignals(QWidget *window, std::function<bool()> busy);
    explicit TerminationSignals(std::function<void(int)> stop);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Takes over the three signals; false (with a warning) when they cannot be caught.
    bool install();
    // The first signal received, 0 before one.
    int received() const { return m_received; }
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
