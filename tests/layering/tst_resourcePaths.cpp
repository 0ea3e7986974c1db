#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/testFiles.h"
#include "support/testMain.h"

namespace {

// Texts that start like a resource path but name none: a part of a OneDrive address, and the
// folder that a build with compiled translations fills.
const QStringList kNotResources{QStringLiteral(":/createUploadSession"), QStringLiteral(":/translations")};

// Reads the string literals of every source file under src/ of a tree and checks each resource path
// they name against the compiled resources: a literal that starts with ":/", and a ":/" path after
// "qrc" or "url(" inside one (HTML and style sheets). A "%1" in a path, or a path ending in "-" that
// the code completes, is a pattern that some resource must match. Comments are skipped.
class ResourceScan
{
public:
    explicit ResourceScan(const QString &root)
    {
        const QDir tree(root);
        QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(tree.relativeFilePath(it.next()));
        files.sort();
        for (const QString &file : std::as_const(files)) {
            QFile in(tree.filePath(file));
            if (!in.open(QIODevice::ReadOnly)) {
                m_missing.append(file + QStringLiteral(": cannot be read"));
                continue;
            }
            scan(file, QString::fromUtf8(in.readAll()));
        }
    }

    QStringList missing() const { return m_missing; }
    int pathCount() const { return m_paths; }

private:
    void scan(const QString &file, const QString &text)
    {
        int line = 1;
        const int n = int(text.size());
        for (int i = 0; i < n; ++i) {
            const QChar c = text[i];
            const QChar next = i + 1 < n ? text[i + 1] : QChar();
            if (c == QLatin1Char('\n')) {
                ++line;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                while (i + 1 < n && text[i + 1] != QLatin1Char('\n'))
                    ++i;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                const int end = text.indexOf(QStringLiteral("*/"), i + 2);
                const int stop = end < 0 ? n : end + 1;
                line += int(text.mid(i, stop - i).count(QLatin1Char('\n')));
                i = stop;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                QString literal;
                int j = i + 1;
                for (; j < n && text[j] != c && text[j] != QLatin1Char('\n'); ++j) {
                    if (text[j] == QLatin1Char('\\') && j + 1 < n)
                        literal += text[++j];
                    else
                        literal += text[j];
                }
                if (c == QLatin1Char('"'))
                    checkLiteral(file, line, literal);
                i = j;
            }
        }
    }

    void checkLiteral(const QString &file, int line, const QString &literal)
    {
        static const QRegularExpression embedded(QStringLiteral("(?:qrc|url\\()(:/[^'\"\\s)]+)"));
        QStringList paths;
        if (literal.startsWith(QLatin1String(":/")))
            paths << literal.section(QLatin1Char(' '), 0, 0);
        auto matches = embedded.globalMatch(literal);
        while (matches.hasNext())
            paths << matches.next().captured(1);
        for (const QString &path : std::as_const(paths)) {
            if (kNotResources.contains(path))
                continue;
            ++m_paths;
            if (!present(path))
                m_missing.append(QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(path));
        }
    }

    static bool present(QString path)
    {
        static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
        path.replace(placeholder, QStringLiteral("*"));
        if (path.endsWith(QLatin1Char('-')))
            path += QLatin1Char('*');
        if (!path.contains(QLatin1Char('*')))
            return QFile::exists(path);
        const QFileInfo pattern(path);
        return !QDir(pattern.path()).entryList({pattern.fileName()}, QDir::Files).isEmpty();
    }

    QStringList m_missing;
    int m_paths = 0;
};

} // namespace

class TestResourcePaths : public QObject
{
    Q_OBJECT

private slots:
    void plantedSource_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("paths");
        QTest::addColumn<QStringList>("reported");

        QTest::newRow("icon present") << QByteArray("QIcon(QStringLiteral(\":/icons/cog.png\"));") << 1
                                      << QStringList();
        QTest::newRow("icon missing") << QByteArray("\nQIcon(QStringLiteral(\":/icons/nowhere.png\"));") << 1
                                      << QStringList{"src/planted.cpp:2: :/icons/nowhere.png"};
        QTest::newRow("doubled slash") << QByteArray("QIcon(QStringLiteral(\"://icons/sdcard.png\"));") << 1
                                       << QStringList();
        QTest::newRow("document") << QByteArray("load(\":/docs/channels.xml\");") << 1 << QStringList();
        QTest::newRow("image in HTML")
            << QByteArray("html += \"<img src='qrc:/icons/logo-md.png'><img src='qrc:/icons/logo-xx.png'>\";") << 2
            << QStringList{"src/planted.cpp:1: :/icons/logo-xx.png"};
        QTest::newRow("style sheet") << QByteArray("\"QCheckBox::indicator { image: url(:/icons/gone.png); }\"") << 1
                                     << QStringList{"src/planted.cpp:1: :/icons/gone.png"};
        QTest::newRow("placeholder matched") << QByteArray("\"<img src='qrc:/icons/session-%2.png'/>\"") << 1
                                             << QStringList();
        QTest::newRow("placeholder unmatched") << QByteArray("\"<img src='qrc:/icons/seance-%2.png'/>\"") << 1
                                               << QStringList{"src/planted.cpp:1: :/icons/seance-%2.png"};
        QTest::newRow("prefix completed by the code") << QByteArray("QStringLiteral(\":/docs/GPLv3-\") + lang") << 1
                                                      << QStringList();
        QTest::newRow("comments skipped")
            << QByteArray("// \":/icons/old.png\"\n/* \":/icons/older.png\"\n */ f(\":/icons/oldest.png\");") << 1
            << QStringList{"src/planted.cpp:3: :/icons/oldest.png"};
        QTest::newRow("quote in a character literal")
            << QByteArray("s += QLatin1Char('\"'); s += \":/icons/none.png\";") << 1
            << QStringList{"src/planted.cpp:1: :/icons/none.png"};
        QTest::newRow("address part") << QByteArray("url + QStringLiteral(\":/createUploadSession\")") << 0
                                      << QStringList();
        QTest::newRow("colon later in a text") << QByteArray("tr(\"Path :/icons/x.png\")") << 0 << QStringList();
    }
    void plantedSource()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, paths);
        QFETCH(QStringList, reported);

        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QVERIFY(testfiles::writeFile(tree.filePath(QStringLiteral("src/planted.cpp")), source));
        const ResourceScan scan(tree.path());
        QCOMPARE(scan.pathCount(), paths);
        QCOMPARE(scan.missing(), reported);
    }

    void sourceNamesOnlyCompiledResources()
    {
        const QString root = qEnvironmentVariable("QUILM_SOURCE_DIR");
        QVERIFY2(!root.isEmpty(), "QUILM_SOURCE_DIR is not set: run this test through ctest");
        QVERIFY2(QFileInfo(root + "/src/DormLib").isDir(), qPrintable(root + " holds no src/DormLib"));

        const ResourceScan scan(root);
        // A tree read wrongly would pass with nothing in it.
        QVERIFY2(scan.pathCount() > 100, qPrintable(QString::number(scan.pathCount())));
        QVERIFY2(scan.missing().isEmpty(), qPrintable(scan.missing().join('\n')));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResourcePaths)
#include "tst_resourcePaths.moc"
