// Every loader that keeps a backup of the cards it reads puts its copies in place off the window's
// thread: the window's events turn while the copies go in place. One row per such loader.
//
// The first sync of a backup copy is held until the event loop of the thread that runs the import
// (the window's) has turned. A commit on that thread would wait for a turn that cannot come, and
// goes on only when the hold runs out.

#include "DormLib/common/backupBatch.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include "backedUpCards.h"

#include <QDirIterator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

using backedupcards::CardKind;

namespace {

constexpr int kHoldMs = 5000;

// The hold of the first backup copy's sync in one import.
struct HeldSync
{
    std::atomic<bool> armed{false};
    std::atomic<bool> waiting{false};
    std::atomic<int> syncs{0};
    std::atomic<bool> released{false};
    std::atomic<bool> offImportThread{false};
    std::thread::id importThread;
    QSemaphore turned;

    void arm()
    {
        turned.tryAcquire(turned.available());
        waiting = false;
        syncs = 0;
        released = false;
        offImportThread = false;
        importThread = std::this_thread::get_id();
        armed = true;
    }
};

HeldSync s_hold;

#ifdef Q_OS_LINUX
bool isBackupTemporary(int fd)
{
    char link[48];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char *name = std::strrchr(target, '/');
    const QByteArray prefix = BackupBatch::temporaryPrefix().toLatin1();
    return name && std::strncmp(name + 1, prefix.constData(), size_t(prefix.size())) == 0;
}
#endif

// The files below folder, hidden ones too.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    return files;
}

} // namespace

#ifdef Q_OS_LINUX
// Every fdatasync of this executable passes here (the libraries are linked in statically) and goes
// on to the system call; only the first sync of a backup copy in an armed import waits.
extern "C" int fdatasync(int fd)
{
    if (s_hold.armed.load() && isBackupTemporary(fd) && s_hold.syncs.fetch_add(1) == 0) {
        s_hold.offImportThread = std::this_thread::get_id() != s_hold.importThread;
        s_hold.waiting = true;
        s_hold.released = s_hold.turned.tryAcquire(1, kHoldMs);
        s_hold.waiting = false;
    }
    return int(::syscall(SYS_fdatasync, fd));
}
#endif

class TestBackupInPlace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifndef Q_OS_LINUX
        QSKIP("the syncs of backup copies are held on Linux only");
#endif
        StoredProfile::prepareProcess();
        backedupcards::registerLoaders();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void cleanup() { s_hold.armed = false; }

    void copiesGoInPlaceWhileEventsTurn_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : backedupcards::backedUpKindNames())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void copiesGoInPlaceWhileEventsTurn()
    {
        QFETCH(QString, kind);
        const CardKind card = backedupcards::cardKinds().value(kind);
        QTemporaryDir folder;
        const QString path = card.write(folder.path());
        QVERIFY(!path.isEmpty());
        LoaderImportFixture fixture;
        QVERIFY(fixture.open(card.loader()));
        fixture.profile()->session->setBackupCardData(true);

        MachineLoader &loader = fixture.loader();
        QStringList messages;
        int max = 0;
        int shown = 0;
        connect(&loader, &MachineLoader::updateMessage, this, [&messages](const QString &text) { messages << text; });
        connect(&loader, &MachineLoader::setProgressMax, this, [&max](int value) { max = value; });
        connect(&loader, &MachineLoader::setProgressValue, this, [&shown](int value) { shown = value; });
        // The progress shown, of its maximum, at the turn that let the held sync go on.
        QPair<int, int> atTurn{-1, -1};
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            if (s_hold.waiting.exchange(false)) {
                atTurn = {shown, max};
                s_hold.turned.release();
            }
        });
        turns.start();
        s_hold.arm();
        const int result = fixture.import(path);
        s_hold.armed = false;
        turns.stop();

        QVERIFY2(result > 0, qPrintable(QString::number(result)));
        QVERIFY2(s_hold.syncs.load() > 0, "no backup copy was put in place");
        QVERIFY2(s_hold.offImportThread.load(), "the copies were synced on the window's thread");
        QVERIFY2(s_hold.released.load(), "the window's events did not turn while the copies went in place");
        QVERIFY2(atTurn.first >= 0 && atTurn.first < atTurn.second,
                 qPrintable(QStringLiteral("progress %1 of %2").arg(atTurn.first).arg(atTurn.second)));
        QVERIFY(messages.contains(QStringLiteral("Putting backup copies in place...")));

        // Every copy is in place under its final name.
        QStringList copies;
        for (Machine *machine : fixture.profile()->GetMachines(MT_UNKNOWN))
            copies += filesBelow(machine->getBackupPath());
        QVERIFY(!copies.isEmpty());
        QCOMPARE(copies.filter(BackupBatch::temporaryPrefix()), QStringList());
    }
};

QUILM_TEST_GUILESS_MAIN(TestBackupInPlace)
#include "tst_backupInPlace.moc"
