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

const char *const kLoadersRule = "only start-up and the loaders' own tests include loaders/";
const char *const kCommonRule = "common includes only common";
const char *const kSchemaRule = "schema includes only common and schema";
const char *const kDormLibRule = "DormLib includes none of graphs, pages, dialogs and app";
const char *const kGraphsRule = "graphs include none of pages, dialogs and app";
const char *const kPagesRule = "pages include only graphs and DormLib";
const char *const kDialogsRule = "dialogs include only graphs and DormLib";

// Edges the rules allow by name. A channel's middle, maximum and percentile line labels follow
// the open profile's statistics choices, which the day's statistics read.
const QList<QPair<QString, QString>> kNamedEdges{
    {QStringLiteral("src/DormLib/schema/channel.cpp"), QStringLiteral("src/DormLib/model/day.h")},
};

// Reads every #include under src/ and tests/ of a source tree and reports each one the layering
// rules forbid, as "file:line: from -> to (include): rule". Paths are relative to the tree.
class IncludeCheck
{
public:
    explicit IncludeCheck(const QString &root)
        : m_root(QDir(root).absolutePath())
    {
        const QDir loaders(m_root + QStringLiteral("/src/DormLib/loaders"));
        m_loaderFolders = loaders.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &top : {QStringLiteral("src"), QStringLiteral("tests")}) {
            QDirIterator it(m_root + QLatin1Char('/') + top, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                            QDir::Files, QDirIterator::Subdirectories);
            QStringList files;
            while (it.hasNext())
                files.append(QDir(m_root).relativeFilePath(it.next()));
            files.sort();
            for (const QString &file : std::as_const(files))
                checkFile(file);
        }
    }

    QStringList violations() const { return m_violations; }
    int includeCount() const { return m_includes; }

private:
    void checkFile(const QString &file)
    {
        QFile in(m_root + QLatin1Char('/') + file);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            m_violations.append(file + QStringLiteral(": cannot be read"));
            return;
        }
        static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*(["<])([^">]+)[">])"));
        const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = directive.match(lines[i]);
            if (!match.hasMatch())
                continue;
            ++m_includes;
            const bool quoted = match.captured(1) == QLatin1String("\"");
            const QString target = resolve(file, match.captured(2), quoted);
            if (target.isEmpty())
                continue;
            const QString rule = brokenRule(file, target);
            if (rule.isEmpty())
                continue;
            const QString written = quoted ? QLatin1Char('"') + match.captured(2) + QLatin1Char('"')
                                           : QLatin1Char('<') + match.captured(2) + QLatin1Char('>');
            m_violations.append(QStringLiteral("%1:%2: %3 -> %4 (%5): %6")
                                    .arg(file)
                                    .arg(i + 1)
                                    .arg(layerOf(file), layerOf(target), written, rule));
        }
    }

    // The file an include names, searched as the compiler does: beside the includer (quoted
    // form only), then under src/ and tests/. A missing file under a layer's folder counts as
    // there; anything else (Qt, generated files) is no part of the tree.
    QString resolve(const QString &from, const QString &include, bool quoted) const
    {
        QStringList bases{QStringLiteral("src"), QStringLiteral("tests")};
        if (quoted)
            bases.prepend(QFileInfo(from).path());
        for (const QString &base : std::as_const(bases)) {
            const QString path = QDir::cleanPath(base + QLatin1Char('/') + include);
            if (path.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(path))
                continue;
            if (QFileInfo(m_root + QLatin1Char('/') + path).isFile())
                return path;
        }
        static const QStringList layers{QStringLiteral("DormLib"), QStringLiteral("graphs"), QStringLiteral("pages"),
                                        QStringLiteral("dialogs"), QStringLiteral("app")};
        if (layers.contains(include.section(QLatin1Char('/'), 0, 0)))
            return QDir::cleanPath(QStringLiteral("src/") + include);
        return QString();
    }

    // "DormLib/<folder>" inside DormLib, the top folder elsewhere under src/, "tests" under tests/.
    static QString layerOf(const QString &path)
    {
        const QStringList parts = path.split(QLatin1Char('/'));
        if (parts.value(0) == QLatin1String("tests"))
            return QStringLiteral("tests");
        if (parts.value(0) != QLatin1String("src") || parts.size() < 3)
            return QString();
        if (parts[1] == QLatin1String("DormLib") && parts.size() >= 4)
            return QStringLiteral("DormLib/") + parts[2];
        return parts[1];
    }

    static bool inDormLib(const QString &layer) { return layer.startsWith(QLatin1String("DormLib")); }

    // Start-up: the app's startup folder.
    static bool isStartup(const QString &file) { return file.startsWith(QLatin1String("src/app/startup/")); }

    // The loaders' tests, and the builders in a support folder named after a loader.
    bool isLoaderTest(const QString &file) const
    {
        if (file.startsWith(QLatin1String("tests/DormLib/loaders/")))
            return true;
        const QStringList parts = file.split(QLatin1Char('/'));
        return parts.size() > 3 && parts[1] == QLatin1String("support") && m_loaderFolders.contains(parts[2]);
    }

    QString brokenRule(const QString &from, const QString &to) const
    {
        if (kNamedEdges.contains({from, to}))
            return QString();
        const QString source = layerOf(from);
        const QString target = layerOf(to);
        if (target == QLatin1String("DormLib/loaders") && source != target && !isStartup(from) && !isLoaderTest(from))
            return QLatin1String(kLoadersRule);
        if (!from.startsWith(QLatin1String("src/")) || source == target)
            return QString();

        const bool toDormLib = inDormLib(target);
        if (source == QLatin1String("DormLib/common"))
            return QLatin1String(kCommonRule);
        if (source == QLatin1String("DormLib/schema") && target != QLatin1String("DormLib/common"))
            return QLatin1String(kSchemaRule);
        static const QStringList aboveDormLib{QStringLiteral("graphs"), QStringLiteral("pages"),
                                              QStringLiteral("dialogs"), QStringLiteral("app")};
        if (inDormLib(source) && aboveDormLib.contains(target))
            return QLatin1String(kDormLibRule);
        if (source == QLatin1String("graphs") && aboveDormLib.contains(target))
            return QLatin1String(kGraphsRule);
        if (source == QLatin1String("pages") && !toDormLib && target != QLatin1String("graphs"))
            return QLatin1String(kPagesRule);
        if (source == QLatin1String("dialogs") && !toDormLib && target != QLatin1String("graphs"))
            return QLatin1String(kDialogsRule);
        return QString();
    }

    QString m_root;
    QStringList m_loaderFolders;
    QStringList m_violations;
    int m_includes = 0;
};

} // namespace

class TestIncludeRules : public QObject
{
    Q_OBJECT

private slots:
    void plantedInclude_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("directive");
        QTest::addColumn<QString>("target"); // the included file written beside it; none when empty
        QTest::addColumn<QString>("reported"); // empty when the include is allowed

        const QString commonFile = QStringLiteral("src/DormLib/common/formatting.cpp");
        const QString schemaChannel = QStringLiteral("src/DormLib/schema/channel.cpp");
        const QString resmedLoader = QStringLiteral("src/DormLib/loaders/resmed/resmedLoader.h");
        const QString resmedInclude = QStringLiteral("#include \"DormLib/loaders/resmed/resmedLoader.h\"");
        const QString mainWindow = QStringLiteral("src/app/mainwindow/mainWindow.h");

        QTest::newRow("common up to profiles")
            << commonFile << "#include \"DormLib/profiles/preferences.h\"" << "src/DormLib/profiles/preferences.h"
            << "src/DormLib/common/formatting.cpp:4: DormLib/common -> DormLib/profiles "
               "(\"DormLib/profiles/preferences.h\"): common includes only common";
        QTest::newRow("common up by a relative path")
            << commonFile << "#include \"../profiles/preferences.h\"" << "src/DormLib/profiles/preferences.h"
            << "src/DormLib/common/formatting.cpp:4: DormLib/common -> DormLib/profiles "
               "(\"../profiles/preferences.h\"): common includes only common";
        QTest::newRow("common up in angle brackets, spaced")
            << commonFile << "  #  include <DormLib/model/day.h>" << "src/DormLib/model/day.h"
            << "src/DormLib/common/formatting.cpp:4: DormLib/common -> DormLib/model (<DormLib/model/day.h>): "
               "common includes only common";
        QTest::newRow("common within common")
            << commonFile << "#include \"DormLib/common/dataFolder.h\"" << "src/DormLib/common/dataFolder.h" << "";
        QTest::newRow("common beside itself")
            << commonFile << "#include \"formatting.h\"" << "src/DormLib/common/formatting.h" << "";
        QTest::newRow("schema up to model")
            << schemaChannel << "#include \"DormLib/model/session.h\"" << "src/DormLib/model/session.h"
            << "src/DormLib/schema/channel.cpp:4: DormLib/schema -> DormLib/model (\"DormLib/model/session.h\"): "
               "schema includes only common and schema";
        QTest::newRow("channel labels to the day")
            << schemaChannel << "#include \"DormLib/model/day.h\"" << "src/DormLib/model/day.h" << "";
        QTest::newRow("other schema file to the day")
            << "src/DormLib/schema/eventList.cpp" << "#include \"DormLib/model/day.h\"" << "src/DormLib/model/day.h"
            << "src/DormLib/schema/eventList.cpp:4: DormLib/schema -> DormLib/model (\"DormLib/model/day.h\"): "
               "schema includes only common and schema";
        QTest::newRow("schema up to import")
            << schemaChannel << "#include \"DormLib/import/machineLoader.h\"" << "src/DormLib/import/machineLoader.h"
            << "src/DormLib/schema/channel.cpp:4: DormLib/schema -> DormLib/import "
               "(\"DormLib/import/machineLoader.h\"): schema includes only common and schema";
        QTest::newRow("schema to common")
            << schemaChannel << "#include \"DormLib/common/machineType.h\"" << "src/DormLib/common/machineType.h" << "";
        QTest::newRow("model to profiles")
            << "src/DormLib/model/day.cpp" << "#include \"DormLib/profiles/profile.h\""
            << "src/DormLib/profiles/profile.h" << "";
        QTest::newRow("import to a loader")
            << "src/DormLib/import/machineLoader.cpp" << resmedInclude << resmedLoader
            << "src/DormLib/import/machineLoader.cpp:4: DormLib/import -> DormLib/loaders "
               "(\"DormLib/loaders/resmed/resmedLoader.h\"): only start-up and the loaders' own tests include loaders/";
        QTest::newRow("loader to loader")
            << "src/DormLib/loaders/prs1/prs1Loader.cpp" << resmedInclude << resmedLoader << "";
        QTest::newRow("start-up to a loader")
            << "src/app/startup/startup.cpp" << resmedInclude << resmedLoader << "";
        QTest::newRow("start-up folder to a loader")
            << "src/app/startup/loaderList.cpp" << resmedInclude << resmedLoader << "";
        QTest::newRow("start-up name outside the folder")
            << "src/app/startupLoaders.cpp" << resmedInclude << resmedLoader
            << "src/app/startupLoaders.cpp:4: app -> DormLib/loaders (\"DormLib/loaders/resmed/resmedLoader.h\"): "
               "only start-up and the loaders' own tests include loaders/";
        QTest::newRow("main window to a loader")
            << "src/app/mainwindow/mainWindow.cpp" << resmedInclude << resmedLoader
            << "src/app/mainwindow/mainWindow.cpp:4: app -> DormLib/loaders "
               "(\"DormLib/loaders/resmed/resmedLoader.h\"): only start-up and the loaders' own tests include loaders/";
        QTest::newRow("loader test") << "tests/DormLib/loaders/resmed/tst_resmedStr.cpp" << resmedInclude
                                     << resmedLoader << "";
        QTest::newRow("loader's test builder")
            << "tests/support/resmed/resmedCard.cpp" << resmedInclude << resmedLoader << "";
        QTest::newRow("shared test builder")
            << "tests/support/edfWriter.cpp" << resmedInclude << resmedLoader
            << "tests/support/edfWriter.cpp:4: tests -> DormLib/loaders (\"DormLib/loaders/resmed/resmedLoader.h\"): "
               "only start-up and the loaders' own tests include loaders/";
        QTest::newRow("import test to a loader")
            << "tests/DormLib/import/tst_machineLoader.cpp" << resmedInclude << resmedLoader
            << "tests/DormLib/import/tst_machineLoader.cpp:4: tests -> DormLib/loaders "
               "(\"DormLib/loaders/resmed/resmedLoader.h\"): only start-up and the loaders' own tests include loaders/";
        QTest::newRow("DormLib up to app")
            << "src/DormLib/profiles/profiles.cpp" << "#include \"app/mainwindow/mainWindow.h\"" << mainWindow
            << "src/DormLib/profiles/profiles.cpp:4: DormLib/profiles -> app (\"app/mainwindow/mainWindow.h\"): "
               "DormLib includes none of graphs, pages, dialogs and app";
        QTest::newRow("DormLib up to a graph not written yet")
            << "src/DormLib/model/day.cpp" << "#include \"graphs/gGraph.h\"" << ""
            << "src/DormLib/model/day.cpp:4: DormLib/model -> graphs (\"graphs/gGraph.h\"): "
               "DormLib includes none of graphs, pages, dialogs and app";
        QTest::newRow("graphs to DormLib")
            << "src/graphs/gGraph.cpp" << "#include \"DormLib/model/day.h\"" << "src/DormLib/model/day.h" << "";
        QTest::newRow("graphs up to pages")
            << "src/graphs/gGraph.cpp" << "#include \"pages/daily.h\"" << "src/pages/daily.h"
            << "src/graphs/gGraph.cpp:4: graphs -> pages (\"pages/daily.h\"): "
               "graphs include none of pages, dialogs and app";
        QTest::newRow("graphs up to app")
            << "src/graphs/gGraph.cpp" << "#include \"app/mainwindow/mainWindow.h\"" << mainWindow
            << "src/graphs/gGraph.cpp:4: graphs -> app (\"app/mainwindow/mainWindow.h\"): "
               "graphs include none of pages, dialogs and app";
        QTest::newRow("pages to graphs")
            << "src/pages/daily.cpp" << "#include \"graphs/gGraph.h\"" << "src/graphs/gGraph.h" << "";
        QTest::newRow("pages to DormLib")
            << "src/pages/daily.cpp" << "#include \"DormLib/model/day.h\"" << "src/DormLib/model/day.h" << "";
        QTest::newRow("pages to dialogs")
            << "src/pages/daily.cpp" << "#include \"dialogs/exportDialog.h\"" << "src/dialogs/exportDialog.h"
            << "src/pages/daily.cpp:4: pages -> dialogs (\"dialogs/exportDialog.h\"): "
               "pages include only graphs and DormLib";
        QTest::newRow("pages to app")
            << "src/pages/daily.cpp" << "#include \"app/mainwindow/mainWindow.h\"" << mainWindow
            << "src/pages/daily.cpp:4: pages -> app (\"app/mainwindow/mainWindow.h\"): "
               "pages include only graphs and DormLib";
        QTest::newRow("dialogs to DormLib")
            << "src/dialogs/exportDialog.cpp" << "#include \"DormLib/profiles/profile.h\""
            << "src/DormLib/profiles/profile.h" << "";
        QTest::newRow("dialogs to graphs")
            << "src/dialogs/exportDialog.cpp" << "#include \"graphs/gGraph.h\"" << "src/graphs/gGraph.h" << "";
        QTest::newRow("graphs up to dialogs")
            << "src/graphs/gGraphView.cpp" << "#include \"dialogs/exportDialog.h\"" << "src/dialogs/exportDialog.h"
            << "src/graphs/gGraphView.cpp:4: graphs -> dialogs (\"dialogs/exportDialog.h\"): "
               "graphs include none of pages, dialogs and app";
        QTest::newRow("dialogs to pages")
            << "src/dialogs/exportDialog.cpp" << "#include \"pages/daily.h\"" << "src/pages/daily.h"
            << "src/dialogs/exportDialog.cpp:4: dialogs -> pages (\"pages/daily.h\"): "
               "dialogs include only graphs and DormLib";
        QTest::newRow("dialogs to app")
            << "src/dialogs/exportDialog.cpp" << "#include \"app/mainwindow/mainWindow.h\"" << mainWindow
            << "src/dialogs/exportDialog.cpp:4: dialogs -> app (\"app/mainwindow/mainWindow.h\"): "
               "dialogs include only graphs and DormLib";
        QTest::newRow("app to everything")
            << "src/app/mainwindow/mainWindow.cpp" << "#include \"pages/daily.h\"" << "src/pages/daily.h" << "";
        QTest::newRow("generated file")
            << "src/app/mainwindow/mainWindow.cpp" << "#include \"mainWindow.moc\"" << "" << "";
    }
    void plantedInclude()
    {
        QFETCH(QString, file);
        QFETCH(QString, directive);
        QFETCH(QString, target);
        QFETCH(QString, reported);

        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QVERIFY(testfiles::writeFile(tree.filePath(file), "// Planted.\n#pragma once\n\n" + directive.toUtf8() + "\n"));
        if (!target.isEmpty())
            QVERIFY(testfiles::writeFile(tree.filePath(target), "#pragma once\n"));

        const IncludeCheck check(tree.path());
        QCOMPARE(check.includeCount(), 1); // an allowed row passes only when its include was read
        QCOMPARE(check.violations(), reported.isEmpty() ? QStringList() : QStringList{reported});
    }

    void sourceTreeKeepsTheRules()
    {
        const QString root = qEnvironmentVariable("QUILM_SOURCE_DIR");
        QVERIFY2(!root.isEmpty(), "QUILM_SOURCE_DIR is not set: run this test through ctest");
        QVERIFY2(QFileInfo(root + "/src/DormLib").isDir(), qPrintable(root + " holds no src/DormLib"));

        const IncludeCheck check(root);
        // A tree read wrongly would pass with nothing in it.
        QVERIFY2(check.includeCount() > 1000, qPrintable(QString::number(check.includeCount())));
        QVERIFY2(check.violations().isEmpty(), qPrintable(check.violations().join('\n')));
    }
};

QUILM_TEST_GUILESS_MAIN(TestIncludeRules)
#include "tst_includeRules.moc"
