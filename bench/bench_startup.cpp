// Start-up with a year of data: builds a data folder whose profile holds a year of ResMed nights
// (imported from the command line), then times whole Quilm processes: start-up to the event loop
// and to the opened profile (window mode, offscreen), and a command-line import of one new night.
// Usage: bench_startup [nights, default 365] [minutes per night, default 480] [repetitions, default 3]

#include "app/startup/startup.h"

#include "DormLib/profiles/profile.h"

#include "support/quilmHome.h"
#include "support/resmed/resmedCard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

const char *kAsQuilm = "QUILM_BENCH_RUN_AS_QUILM";
const char *kMakeFolder = "QUILM_BENCH_MAKE_FOLDER";

QElapsedTimer processClock;

// In a timed Quilm process: report when the event loop first runs and when the profile is open,
// then end the run the way a user would, by closing the window.
void reportStartup()
{
    QTimer::singleShot(0, [] {
        std::printf("event-loop %lld\n", processClock.elapsed());
        std::fflush(stdout);
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (!p_profile)
                return;
            std::printf("profile-open %lld\n", processClock.elapsed());
            std::fflush(stdout);
            poll->stop();
            const auto windows = QApplication::topLevelWidgets();
            for (QWidget *w : windows)
                w->close();
            QCoreApplication::quit();
        });
        poll->start(5);
    });
}

struct Child
{
    int exitCode = -1;
    qint64 ms = 0;
    QString output;
};

class Bench
{
public:
    explicit Bench(const QString &home) : m_home(home) {}

    Child run(const QStringList &arguments, const char *mode)
    {
        QProcess p;
        QProcessEnvironment env = testfiles::isolatedHomeEnvironment(m_home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(mode), m_home + QStringLiteral("/data"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer t;
        t.start();
        p.start(QCoreApplication::applicationFilePath(), arguments);
        Child c;
        if (!p.waitForFinished(30 * 60 * 1000)) {
            p.kill();
            p.waitForFinished();
            return c;
        }
        c.ms = t.elapsed();
        c.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        c.output = QString::fromLocal8Bit(p.readAllStandardOutput());
        return c;
    }

private:
    QString m_home;
};

qint64 reported(const QString &output, const QString &what)
{
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(what + QLatin1Char(' ')))
            return line.mid(what.size() + 1).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    processClock.start();
    if (qEnvironmentVariableIsSet(kAsQuilm)) {
        qAddPreRoutine(reportStartup);
        return quilmMain(argc, argv);
    }
    if (qEnvironmentVariableIsSet(kMakeFolder)) {
        QCoreApplication app(argc, argv);
        return testfiles::makeProfileFolder(qEnvironmentVariable(kMakeFolder), {QStringLiteral("bench")}, true) ? 0 : 1;
    }

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::max(10, QByteArray(argv[2]).toInt()) : 480;
    const int reps = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 3;

    QTemporaryDir dir;
    const QString home = dir.path();
    const QString card = home + QStringLiteral("/card");
    const QString data = home + QStringLiteral("/data");
    Bench bench(home);

    QElapsedTimer t;
    t.start();
    resmedcard::Card year;
    const QDateTime first(QDate(2024, 1, 1), QTime(22, 30));
    for (int i = 0; i < nights; ++i)
        year.addNight(first.addDays(i), minutes);
    if (!resmedcard::write(card, year)) {
        out << "could not write the card in " << card << Qt::endl;
        return 1;
    }
    out << "card of " << nights << " nights of " << minutes << " minutes written in " << t.elapsed() << " ms"
        << Qt::endl;

    Child c = bench.run({}, kMakeFolder);
    if (c.exitCode != 0) {
        out << "could not prepare the data folder" << Qt::endl;
        return 1;
    }
    c = bench.run({"--datadir", data, "--import", "ResMed", card}, kAsQuilm);
    if (c.exitCode != 0) {
        out << "the year's import failed (exit " << c.exitCode << ")" << Qt::endl;
        return 1;
    }
    out << "year imported from the command line in " << c.ms << " ms" << Qt::endl;

    qint64 bestLoop = -1, bestProfile = -1, bestProcess = -1;
    for (int i = 0; i < reps; ++i) {
        c = bench.run({"--datadir", data, "--profile", "bench"}, kAsQuilm);
        const qint64 loop = reported(c.output, QStringLiteral("event-loop"));
        const qint64 open = reported(c.output, QStringLiteral("profile-open"));
        if (c.exitCode != 0 || loop < 0 || open < 0) {
            out << "a window-mode start failed (exit " << c.exitCode << ")" << Qt::endl;
            return 1;
        }
        bestLoop = bestLoop < 0 ? loop : std::min(bestLoop, loop);
        bestProfile = bestProfile < 0 ? open : std::min(bestProfile, open);
        bestProcess = bestProcess < 0 ? c.ms : std::min(bestProcess, c.ms);
    }
    out << "start-up to the event loop: " << bestLoop << " ms; to the opened one-year profile: " << bestProfile
        << " ms; whole process until closed: " << bestProcess << " ms (best of " << reps << ")" << Qt::endl;

    // One more night on the card, as the device would add it.
    resmedcard::Night &night = year.addNight(first.addDays(nights), minutes);
    if (!resmedcard::writeStr(card, year) || !resmedcard::writeNight(card, year, night)) {
        out << "could not add a night to the card" << Qt::endl;
        return 1;
    }
    c = bench.run({"--datadir", data, "--import", "ResMed", card}, kAsQuilm);
    if (c.exitCode != 0) {
        out << "the one-night import failed (exit " << c.exitCode << ")" << Qt::endl;
        return 1;
    }
    out << "command-line import of one new night into the one-year database: " << c.ms << " ms" << Qt::endl;
    c = bench.run({"--datadir", data, "--import", "ResMed", card}, kAsQuilm);
    out << "command-line import of the unchanged card: " << c.ms << " ms (exit " << c.exitCode << ")" << Qt::endl;
    return 0;
}
