#include "dialogs/reportProgress.h"

#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/reports/reportRunner.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <memory>

int ReportProgress::timeLimitSeconds()
{
    for (const AppPreferenceRecord &record :
         AppPreferencesRepository().loadByCategory(QStringLiteral("ReportExporter"))) {
        if (record.key != QLatin1String("timeLimit"))
            continue;
        bool ok = false;
        const int seconds = record.value.toInt(&ok);
        if (ok && seconds > 0)
            return seconds;
    }
    return 60;
}

bool ReportProgress::run(QWidget *parent, const QString &label, const std::function<bool(const ReportLimits &)> &work)
{
    std::atomic<bool> cancel{false};
    ReportLimits limits;
    limits.databasePath = DatabaseManager::instance().isInitialized() ? DatabaseManager::instance().databasePath()
                                                                      : QString();
    limits.timeLimitMs = qint64(timeLimitSeconds()) * 1000;
    limits.cancel = &cancel;

    bool result = false;
    std::unique_ptr<QThread> worker(QThread::create([&result, &work, &limits] { result = work(limits); }));
    QProgressDialog progress(label, QProgressDialog::tr("Cancel"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("reportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = true; });

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    progress.show();
    loop.exec();
    worker->wait();
    return result;
}
