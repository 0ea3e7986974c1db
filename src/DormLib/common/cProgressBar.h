#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// Progress for a long loop on the main thread. A dialog appears only once the loop has run
// longer than the delay, so short loops show nothing and pay one addition and a clock look per step.
class CProgressBar
{
public:
    CProgressBar(const QString &title, QWidget *parent, qint64 count);
    // The dialog is ours, made on demand: it goes when the loop's bar goes, not with the parent.
    ~CProgressBar();
    CProgressBar(const CProgressBar &) = delete;
    CProgressBar &operator=(const CProgressBar &) = delete;

    void add(qint64 count);
    // Fills the bar, which makes the dialog reset and hide itself.
    void close();
    void start(qint64 delayMs);
    void setTotal(qint64 count) { total = count; }
    void setTitle(const QString &text) { title = text; }
    void setMinimumWidth(int width) { minimumWidth = width; }

private:
    bool shown = false;
    int lastPercent = 0;
    qint64 delayMs = 2000;
    qint64 total = 0;
    qint64 numDone = 0;
    int minimumWidth = 250;
    QString title;
    QWidget *parent = nullptr;
    QPointer<QProgressDialog> dialog;
    QElapsedTimer timer;
};
