#include "app/startup/terminationSignals.h"

#include "DormLib/common/progressDialog.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How often a close that waits for work in progress looks again.
constexpr int kRetryMs = 100;

// [0] read by the event loop, [1] written by the handler.
int s_pipe[2] = {-1, -1};

void onSignal(int number)
{
    // Only async-signal-safe calls here.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

const char *signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace

TerminationSignals::TerminationSignals(QWidget *window, std::function<bool()> busy)
    : m_window(window),
      m_busy(std::move(busy))
{
}

TerminationSignals::TerminationSignals(std::function<void(int)> stop)
    : m_stop(std::move(stop))
{
}

void TerminationSignals::closeWindow(QWidget *window, std::function<bool()> busy)
{
    m_window = window;
    m_busy = std::move(busy);
}

void TerminationSignals::stopRun(std::function<void(int)> stop)
{
    m_stop = std::move(stop);
}

int TerminationSignals::poll()
{
    if (m_notifier && m_received == 0)
        readSignal();
    return m_received;
}

QString TerminationSignals::name(int number)
{
    return QLatin1String(signalName(number));
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    restoreDefaults();
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

bool TerminationSignals::install()
{
    if (m_notifier)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        qWarning() << "TerminationSignals: no socket pair:" << std::strerror(errno);
        return false;
    }
    // A flood of signals must never block the handler.
    ::fcntl(s_pipe[1], F_SETFL, ::fcntl(s_pipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            qWarning() << "TerminationSignals: cannot catch" << signalName(number) << std::strerror(errno);
            restoreDefaults();
            return false;
        }
    }
    qDebug() << "TerminationSignals: SIGTERM, SIGINT and SIGHUP"
             << (m_stop ? "stop the run" : m_window ? "close the window" : "end start-up");
    return true;
}

void TerminationSignals::restoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // Without waiting: poll asks whether a signal came at all.
    if (::recv(s_pipe[0], &byte, 1, MSG_DONTWAIT) != 1)
        return;
    qDebug() << "TerminationSignals: received" << signalName(byte)
             << (m_stop ? "- stopping the run" : m_window ? "- closing the window" : "- ending start-up");
    if (m_closing)
        return;
    m_closing = true;
    m_received = byte;
    // Asked twice, the process ends at once.
    restoreDefaults();
    if (m_stop)
        m_stop(byte);
    else
        closeWhenIdle();
}

void TerminationSignals::closeWhenIdle()
{
    const auto retry = [this] { QTimer::singleShot(kRetryMs, this, &TerminationSignals::closeWhenIdle); };
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        retry();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    // Work in progress ends first (a progress window closes only when its work lets it).
    if ((m_busy && m_busy()) || qobject_cast<ProgressDialog *>(modal)) {
        retry();
        return;
    }
    if (modal) {
        // A question nobody answers: cancelled, as its Cancel or Escape would.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        retry();
        return;
    }
    // In start-up (no window yet) its next step ends it.
    if (!m_window)
        return;
    // Windows the main window does not own (a wizard left open) must not keep the process alive.
    if (m_window->close())
        QCoreApplication::quit();
}
