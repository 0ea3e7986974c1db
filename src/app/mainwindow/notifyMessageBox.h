#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QMessageBox>

class QTimer;

// A notification without a tray: a message box that counts down and closes itself. It needs no
// further call after showMessage; Stop Timer keeps it open until Dismiss.
class NotifyMessageBox : public QObject
{
    Q_OBJECT

public:
    enum State { Waiting = 0, Counting = 1, Stopped = 2 };

    static NotifyMessageBox *showMessage(QObject *parent, const QString &title, const QString &text, int timeoutSeconds,
                                         const QString &countdownText = QString());
    static NotifyMessageBox *showMessage(const QString &title, const QString &text, int timeoutSeconds,
                                         const QString &countdownText, QObject *parent);

    NotifyMessageBox(QObject *parent, const QString &title, const QString &text, int timeoutSeconds,
                     const QString &countdownText);

    int secondsLeft() const { return m_secondsLeft; }
    int state() const { return m_state; }
    // The box now on screen, or the last one shown; null before the first tick.
    QMessageBox *box() const { return m_box; }

public slots:
    void releaseResources();
    void onTimeout();
    void onStop();
    void onTerminate();

private:
    void startCountdown();
    void createMessageBox();
    void closeBox();
    QString countdownLine() const;

    QString m_title;
    QString m_text;
    QPointer<QMessageBox> m_box;
    int m_secondsLeft = 0;
    QString m_countdownText;
    int m_state = Waiting;
    QTimer *m_timer = nullptr;
};
