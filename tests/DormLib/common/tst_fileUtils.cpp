#include <QtTest>
#include <QProgressBar>
#include <QProgressDialog>

#include "DormLib/common/fileUtils.h"
#include "support/testFiles.h"
#include "support/testMain.h"

using testfiles::readFile;
using testfiles::writeFile;

namespace {

using Tree = QMap<QString, QByteArray>;

// Lays out files (and, for names ending in "/", empty folders) below root.
bool makeTree(const QString &root, const Tree &tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        const bool ok = it.key().endsWith(QLatin1Char('/')) ? QDir().mkpath(path) : writeFile(path, it.value());
        if (!ok)
            return false;
    }
    return true;
}

// Everything below root, hidden entries included: files with their content, folders as "name/".
Tree readTree(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            tree.insert(rel + QLatin1Char('/'), QByteArray());
        else
            tree.insert(rel, info.isSymLink() ? QByteArray("->") : readFile(info.filePath()));
    }
    return tree;
}

} // namespace

class TestFileUtils : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void copyTree_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("keep existing") << false;
        QTest::newRow("overwrite") << true;
    }
    void copyTree()
    {
        QFETCH(bool, overwrite);
        QTemporaryDir tmp;
        const QString src = tmp.filePath("card"), dst = tmp.filePath("backup");
        QVERIFY(makeTree(src, {
            { "a.txt", "new a" }, { "sub/b.txt", "new b" }, { "sub/deeper/c.edf", "c" },
            { "empty/", {} }, { ".hidden", "h" }, { "sub/.trash/x", "x" },
        }));
        QVERIFY(makeTree(dst, { { "a.txt", "old a" }, { "sub/b.txt", "old b" }, { "mine.txt", "mine" } }));

        QVERIFY(copyPath(src, dst, overwrite));

        // Hidden entries are not copied; files only in the destination stay; no temporary
        // files are left behind.
        const QByteArray a = overwrite ? "new a" : "old a", b = overwrite ? "new b" : "old b";
        QCOMPARE(readTree(dst), (Tree{
            { "a.txt", a }, { "sub/", {} }, { "sub/b.txt", b }, { "sub/deeper/", {} },
            { "sub/deeper/c.edf", "c" }, { "empty/", {} }, { "mine.txt", "mine" },
        }));
    }

    void copyFailuresKeepData()
    {
        QTemporaryDir tmp;
        const QString src = tmp.filePath("card"), dst = tmp.filePath("backup");
        QVERIFY(makeTree(src, { { "x.txt", "new x" }, { "y/in.txt", "y" }, { "z.txt", "z" } }));
        // Names taken by the other kind of entry: neither can be replaced.
        QVERIFY(makeTree(dst, { { "x.txt/keep", "keep" }, { "y", "a file" } }));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^copyPath: could not create folder \".*/backup/y\"$"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^copyPath: could not copy \".*/card/x.txt\" to \".*/backup/x.txt\"$"));
        QVERIFY(!copyPath(src, dst, true));

        // The failures touched nothing; the rest was still copied.
        QCOMPARE(readTree(dst), (Tree{
            { "x.txt/", {} }, { "x.txt/keep", "keep" }, { "y", "a file" }, { "z.txt", "z" },
        }));
    }

    void cardPulledDuringOverwrite()
    {
        // The card goes away after the first file: the backups of the files not yet copied
        // must survive, not be removed ahead of a copy that then fails.
        QTemporaryDir tmp;
        const QString src = tmp.filePath("card"), dst = tmp.filePath("backup");
        const QStringList names = { "1.edf", "2.edf", "3.edf" };
        for (const QString &name : names) {
            QVERIFY(writeFile(src + "/" + name, "new"));
            QVERIFY(writeFile(dst + "/" + name, "old"));
        }
        // copyPath lets the event loop run after each file.
        QTimer::singleShot(0, this, [src] { QDir(src).removeRecursively(); });

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^copyPath: could not copy"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^copyPath: could not copy"));
        QVERIFY(!copyPath(src, dst, true));

        QStringList contents;
        for (const QString &name : names)
            contents.append(QString::fromLatin1(readFile(dst + "/" + name)));
        contents.sort();
        QCOMPARE(contents, (QStringList{ "new", "old", "old" }));
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    void copyMissingSource()
    {
        QTemporaryDir tmp;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^copyPath: source folder does not exist"));
        QVERIFY(!copyPath(tmp.filePath("gone"), tmp.path(), true));
        QVERIFY(readTree(tmp.path()).isEmpty());
    }

    void copyIntoItself_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("linkBack");
        QTest::newRow("destination inside source") << "card/backup" << false;
        QTest::newRow("link back to the source") << "backup" << true;
    }
    void copyIntoItself()
    {
        // Either would recurse without end; the copy must finish and say it was incomplete.
        QFETCH(QString, destination);
        QFETCH(bool, linkBack);
        QTemporaryDir tmp;
        const QString src = tmp.filePath("card"), dst = tmp.filePath(destination);
        QVERIFY(makeTree(src, { { "a.txt", "a" }, { "sub/b.txt", "b" } }));
        QVERIFY(QDir().mkpath(dst));
        if (linkBack)
            QVERIFY(QFile::link(src, src + "/sub/loop"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^copyPath: not copying a folder into itself"));
        QVERIFY(!copyPath(src, dst, false));
        QCOMPARE(readFile(dst + "/a.txt"), QByteArray("a"));
        QCOMPARE(readFile(dst + "/sub/b.txt"), QByteArray("b"));
        QVERIFY(!QFileInfo::exists(dst + "/backup"));
        QVERIFY(!QFileInfo::exists(dst + "/sub/loop"));
    }

    void removeWithProgress()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("profile");
        QVERIFY(makeTree(folder, { { "b/deep/x", "x" }, { "a.txt", "a" }, { "c.txt", "c" } }));

        QProgressDialog dialog;
        dialog.setRange(0, 100);
        QList<int> values;
        auto *bar = dialog.findChild<QProgressBar *>();
        QVERIFY(bar);
        connect(bar, &QProgressBar::valueChanged, this, [&values](int v) { values.append(v); });

        QVERIFY(removeDir(folder, &dialog, 0, 100));
        QCOMPARE(values, (QList<int>{ 33, 66, 99 }));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void removeHiddenLinksAndMissing()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("profile"), outside = tmp.filePath("elsewhere");
        QVERIFY(makeTree(folder, { { ".hidden", "h" }, { ".cache/x", "x" }, { "data.db", "d" } }));
        QVERIFY(makeTree(outside, { { "precious.edf", "p" } }));
        QVERIFY(QFile::link(outside, folder + "/link"));

        QVERIFY(removeDir(folder, nullptr, 0, 100));
        QVERIFY(!QFileInfo::exists(folder));
        // A linked folder goes as a link; what it points to is left alone.
        QCOMPARE(readTree(outside), (Tree{ { "precious.edf", "p" } }));

        QVERIFY(removeDir(tmp.filePath("never-there"), nullptr, 0, 100));
        QVERIFY(removeDirRecursively(outside));
        QVERIFY(readTree(tmp.path()).isEmpty());
    }

    void countEntries()
    {
        QTemporaryDir tmp;
        QVERIFY(makeTree(tmp.path(), {
            { "a.txt", "a" }, { ".hidden", "h" }, { "sub/b.txt", "b" }, { "sub/deeper/c.txt", "c" },
            { "sub/.trash/x", "x" }, { "empty/", {} },
        }));
        // Hidden entries are neither counted nor entered.
        QCOMPARE(countDirEntries(tmp.path()), 3);
        QCOMPARE(countDirEntriesRecursive(tmp.path()), 6);
        QCOMPARE(countDirEntries(tmp.filePath("nothing")), 0);
    }
};

QUILM_TEST_MAIN(TestFileUtils)
#include "tst_fileUtils.moc"
