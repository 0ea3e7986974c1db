#include "app/mainwindow/notifyMessageBox.h"

#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

NotifyMessageBox *NotifyMessageBox::showMessage(QObject *parent, const QString &title, const QString &text,
                                                int timeoutSeconds, const QString &countdownText)
{
    return new NotifyMessageBox(parent, title, text, timeoutSeconds, countdownText);
}

NotifyMessageBox *NotifyMessageBox::showMessage(const QString &title, const QString &text, int timeoutSeconds,
                                                const QString &countdownText, QObject *parent)
{
    return new NotifyMessageBox(parent, title, text, timeoutSeconds, countdownText);
}

NotifyMessageBox::NotifyMessageBox(QObject *parent, const QString &title, const QString &text, int timeoutSeconds,
                                   const QString &countdownText)
    : QObject(parent), m_title(title), m_text(text), m_secondsLeft(qMax(4, timeoutSeconds)),
      m_countdownText(countdownText.isEmpty() ? QObject::tr("Notification expires in %1 seconds.") : countdownText)
{
    startCountdown();
}

void NotifyMessageBox::startCountdown()
{
    m_timer = new QTimer(this);
    m_timer->setInterval(1);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &NotifyMessageBox::onTimeout);
    m_timer->start();
}

QString NotifyMessageBox::countdownLine() const
{
    return QString(m_countdownText).replace(QStringLiteral("%1"), QString::number(m_secondsLeft));
}

void NotifyMessageBox::createMessageBox()
{
    // A window of its own comes up behind the one that has the focus (the window a progress
    // dialog just gave it back to, or a modal dialog): the box belongs to its owner's window,
    // which the window manager keeps it above.
    m_box = new QMessageBox(QMessageBox::Information, m_title, m_text, QMessageBox::NoButton,
                            qobject_cast<QWidget *>(parent()));
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    m_box->setWindowTitle(m_title);
    // Words from a device, a file or a folder are in it: markup in them stays text.
    m_box->setTextFormat(Qt::PlainText);
    m_box->setText(m_text);
    QPushButton *dismiss = m_box->addButton(QStringLiteral("Dismiss"), QMessageBox::RejectRole);
    m_box->setDefaultButton(dismiss);
    connect(m_box, &QDialog::rejected, this, &NotifyMessageBox::onTerminate);
    if (m_state == Stopped) {
        m_box->setInformativeText(QString());
    } else {
        m_box->setInformativeText(countdownLine());
        m_box->addButton(QStringLiteral("Stop Timer"), QMessageBox::AcceptRole);
        m_box->setEscapeButton(dismiss);
        connect(m_box, &QDialog::accepted, this, &NotifyMessageBox::onStop);
    }
    m_box->setWindowModality(Qt::NonModal);
    m_box->show();
    m_box->raise();
}

void NotifyMessageBox::closeBox()
{
    if (!m_box)
        return;
    // Closing emits nothing back into this object.
    QMessageBox *box = m_box;
    box->disconnect(this);
    box->close();
}

void NotifyMessageBox::onTimeout()
{
    // A tick already queued when Dismiss released the timer.
    if (!m_timer)
        return;
    switch (m_state) {
    case Waiting:
        m_timer->setInterval(1000);
        createMessageBox();
        m_state = Counting;
        break;
    case Counting:
        m_timer->setInterval(1000);
        if (--m_secondsLeft <= 0) {
            m_state = Stopped;
            closeBox();
            m_timer->deleteLater();
            m_timer = nullptr;
        } else if (m_box) {
            m_box->setInformativeText(countdownLine());
        }
        break;
    default:
        break;
    }
}

void NotifyMessageBox::onStop()
{
    closeBox();
    m_state = Stopped;
    createMessageBox();
}

void NotifyMessageBox::onTerminate()
{
    closeBox();
    if (m_timer) {
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void NotifyMessageBox::releaseResources()
{
    onTerminate();
}
