#include <QtTest>
#include <QtWidgets>

#include "DormLib/common/appWindow.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/fonts.h"
#include "DormLib/profiles/preferences.h"
#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/testMain.h"

namespace {
// A fixed family list stands in for the system's, so the cases do not depend on the fonts installed.
const QStringList kInstalled{"Alpha Sans", "Beta Serif", "Gamma Mono"};

struct StoredFont
{
    QVariant name, size, bold, italic; // invalid: key absent
};
} // namespace

Q_DECLARE_METATYPE(StoredFont)

class TestFonts : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

    static QString key(const QString &role, const QString &field) { return "Fonts_" + role + "_" + field; }

    static void store(const QString &role, const StoredFont &font)
    {
        const QList<QPair<QString, QVariant>> fields{
            {"Name", font.name}, {"Size", font.size}, {"Bold", font.bold}, {"Italic", font.italic}};
        for (const auto &field : fields) {
            if (field.second.isValid())
                (*p_pref)[key(role, field.first)] = field.second;
        }
    }

    static QString stored(const QString &role)
    {
        return QStringList({(*p_pref)[key(role, "Name")].toString(), (*p_pref)[key(role, "Size")].toString(),
                            (*p_pref)[key(role, "Bold")].toBool() ? "bold" : "regular",
                            (*p_pref)[key(role, "Italic")].toBool() ? "italic" : "upright"})
            .join('|');
    }

    QString m_systemFamily;
    QFont m_startFont;

private slots:
    void initTestCase()
    {
        // Preferences look up the data folder in the settings: keep the user's real ones out of reach.
        QVERIFY(m_isolatedSettings.install(QStringLiteral("QuilmTest Fonts")));
        m_systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        QVERIFY(!kInstalled.contains(m_systemFamily));
        m_startFont = QApplication::font();
    }
    void init()
    {
        p_pref = new Preferences;
        installedFontFamilies = kInstalled;
    }
    void cleanup()
    {
        delete p_pref;
        p_pref = nullptr;
        setAppMainWindow(nullptr);
        QApplication::setFont(m_startFont);
    }

    void validateOne_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<StoredFont>("font");
        QTest::addColumn<QString>("expected"); // "<system>" stands for the system family
        QTest::addColumn<bool>("substituted");

        QTest::newRow("uninstalled family takes every default")
            << "Title" << 12 << true << false << StoredFont{"Nowhere Sans", 20, false, true}
            << "<system>|12|bold|upright" << true;
        QTest::newRow("installed family keeps its own size and style")
            << "Application" << 10 << false << false << StoredFont{"Beta Serif", 20, true, true}
            << "Beta Serif|20|bold|italic" << false;
        QTest::newRow("family match is case-sensitive")
            << "Graph" << 10 << false << false << StoredFont{"beta serif", 14, true, false}
            << "<system>|10|regular|upright" << true;
        QTest::newRow("nothing stored") << "Big" << 35 << false << false << StoredFont{}
                                        << "<system>|35|regular|upright" << false;
        QTest::newRow("empty family") << "Big" << 35 << false << true << StoredFont{"", 50, true, false}
                                      << "<system>|35|regular|italic" << false;
    }
    void validateOne()
    {
        QFETCH(QString, role);
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(StoredFont, font);
        QFETCH(QString, expected);
        QFETCH(bool, substituted);

        store(role, font);
        MessageLog log;
        validateFont(role, size, bold, italic);
        QCOMPARE(stored(role), expected.replace("<system>", m_systemFamily));

        const QStringList debug = log.messages(QtDebugMsg);
        QCOMPARE(debug.value(0), QStringLiteral("validateFont found 3 installed font families"));
        const QStringList now = expected.split('|');
        QCOMPARE(debug.last(), QString("\"%1\" font set to \"%2\" at size %3").arg(role, now[0], now[1]));
        const QString substitution = QString("\"%1\" %2 not found, substituting \"%3\" %4")
                                         .arg(font.name.toString(), QString::number(font.size.toInt()),
                                              m_systemFamily, QString::number(size));
        QCOMPARE(debug.contains(substitution), substituted);
        if (substituted) {
            // The families on offer follow, so the log shows what could have matched.
            const qsizetype at = debug.indexOf(substitution);
            QCOMPARE(debug.mid(at + 1, kInstalled.size()), QStringList({"\"Alpha Sans\"", "\"Beta Serif\"",
                                                                         "\"Gamma Mono\""}));
        }
    }

    void keptFontIsNotRewritten()
    {
        store("Graph", {"Gamma Mono", 9, QVariant(), QVariant()});
        const QHash<QString, QVariant> before = p_pref->p_preferences;
        validateFont("Graph", 10, false, false);
        QCOMPARE(p_pref->p_preferences, before);
    }

    void validateAllDefaults()
    {
        validateAllFonts();
        QCOMPARE(stored("Application"), m_systemFamily + "|10|regular|upright");
        QCOMPARE(stored("Graph"), m_systemFamily + "|10|regular|upright");
        QCOMPARE(stored("Title"), m_systemFamily + "|12|bold|upright");
        QCOMPARE(stored("Big"), m_systemFamily + "|35|regular|upright");
    }

    void familiesReadFromSystemWhenUnknown()
    {
        installedFontFamilies.clear();
        validateFont("Application", 10, false, false);
        QCOMPARE(installedFontFamilies, QFontDatabase::families());
    }

    void applyWithoutWindowOrPreferences()
    {
        store("Application", {"Beta Serif", 31, true, true});
        {
            MessageLog log;
            setApplicationFont();
            QCOMPARE(log.messages(QtWarningMsg), QStringList("Warning: mainwin not set in setApplicationFont"));
        }
        QCOMPARE(QApplication::font(), m_startFont);

        QMainWindow window;
        setAppMainWindow(&window);
        delete p_pref;
        p_pref = nullptr;
        MessageLog log;
        setApplicationFont();
        QCOMPARE(log.messages(QtWarningMsg), QStringList("Warning: p_pref not set in setApplicationFont"));
        QCOMPARE(QApplication::font(), m_startFont);
    }

    void applyApplicationFont_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("bold italic") << true << true;
        QTest::newRow("plain") << false << false;
    }
    void applyApplicationFont()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);

        const QString family = QFontDatabase::families().value(0);
        if (family.isEmpty())
            QSKIP("no fonts installed");
        store("Application", {family, 23, bold, italic});

        QMainWindow window;
        window.menuBar()->setFont(QFont(family, 5));
        auto *styled = new QLabel("styled", &window);
        styled->setStyleSheet("QLabel { color: red; }");
        window.setCentralWidget(styled);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setAppMainWindow(&window);

        MessageLog log;
        setApplicationFont();
        QVERIFY(log.messages(QtWarningMsg).isEmpty());

        const auto check = [&](const QFont &font, const char *what) {
            QVERIFY2(font.family() == family, what);
            QVERIFY2(font.pointSize() == 23, what);
            QVERIFY2(font.weight() == (bold ? QFont::Bold : QFont::Normal), what);
            QVERIFY2(font.italic() == italic, what);
        };
        check(QApplication::font(), "application");
        check(window.font(), "main window");
        check(window.menuBar()->font(), "menu bar");
        check(styled->font(), "style-sheet widget");

        const QStringList debug = log.messages(QtDebugMsg);
        QCOMPARE(debug.size(), 4);
        QVERIFY(debug[0].startsWith("Application font starts out as"));
        QVERIFY(debug[1].startsWith("Application font set to"));
        QVERIFY(debug[2].startsWith("Application font reads back as"));
        QCOMPARE(debug[3], "system font is \"" + m_systemFamily + "\"");
    }
};

QUILM_TEST_MAIN(TestFonts)
#include "tst_fonts.moc"
