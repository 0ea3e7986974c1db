#include "DormLib/common/cProgressBar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProgressDialog>

CProgressBar::CProgressBar(const QString &title, QWidget *parent, qint64 count)
    : total(count)
    , title(title)
    , parent(parent)
{
}

CProgressBar::~CProgressBar()
{
    delete dialog.data();
}

void CProgressBar::add(qint64 count)
{
    numDone += count;
    if (!timer.isValid())
        timer.start();

    if (!dialog && timer.elapsed() > delayMs) {
        // Nothing left to show when the delay passes on the last step or the count ran past the total.
        if (total - numDone <= 0)
            return;
        total -= numDone;
        numDone = 1;
        dialog = new QProgressDialog(title, QString(), 0, int(qMin<qint64>(total, INT_MAX)), parent,
                                     Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setValue(0);
        dialog->setMinimumWidth(minimumWidth);
        dialog->show();
        qDebug() << "CProgressBar numDone =" << numDone << "of" << total;
        QCoreApplication::processEvents();
        shown = true;
    }

    if (shown && dialog) {
        const int percent = int(numDone * 100 / total);
        if (percent != lastPercent) {
            lastPercent = percent;
            dialog->setValue(int(qMin<qint64>(numDone, INT_MAX)));
            QCoreApplication::processEvents();
        }
    }
}

void CProgressBar::close()
{
    if (dialog)
        dialog->setValue(int(qMin<qint64>(total, INT_MAX)));
}

void CProgressBar::start(qint64 delay)
{
    delayMs = delay;
    timer.start();
    if (delayMs == 0)
        add(0);
}
