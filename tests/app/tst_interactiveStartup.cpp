// Interactive start-up of whole Quilm processes on a real display (a private Xvfb server): this test
// program runs itself as Quilm in an isolated home folder, with a watcher that reports every window
// shown and answers it the way the test asks.
#include <QtTest>

#include "app/mainwindow/mainWindow.h"
#include "app/startup/languageSelection.h"
#include "app/startup/setupChoiceDialog.h"
#include "app/startup/startup.h"
#include "DormLib/common/appInfo.h"
#include "DormLib/common/dataFolder.h"
#include "support/quilmHome.h"

#include <QApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <cstdio>

namespace {

const char *kAsQuilm = "QUILM_TEST_RUN_AS_QUILM";
const char *kMakeProfile = "QUILM_TEST_MAKE_PROFILE";
// The button the watcher presses on a set-up screen, by its text.
const char *kSetupButton = "QUILM_TEST_SETUP_BUTTON";
// The main window is closed once its title contains this, or after kCloseAfterMs without it.
const char *kCloseWhen = "QUILM_TEST_CLOSE_WHEN";
const int kCloseAfterMs = 1500;
const int kRunTimeoutMs = 45000;

void report(const QString &kind, const QStringList &fields)
{
    const QByteArray line = (kind + QLatin1Char('\t') + fields.join(QLatin1Char('\t'))).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QPushButton *buttonWithText(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The set-up screen has no meta-object of its own, so it is named by its C++ type.
QString classOf(const QWidget *window)
{
    if (dynamic_cast<const SetupChoiceDialog *>(window))
        return QStringLiteral("SetupChoiceDialog");
    return QString::fromLatin1(window->metaObject()->className());
}

// Child mode, inside Quilm: reports each top-level window as it is shown and answers it.
class WindowWatcher : public QObject
{
public:
    explicit WindowWatcher(QObject *parent) : QObject(parent)
    {
        m_timer.setInterval(200);
        connect(&m_timer, &QTimer::timeout, this, &WindowWatcher::tick);
        m_timer.start();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(object);
            if (widget->isWindow() && !widget->testAttribute(Qt::WA_DontShowOnScreen)) {
                report(QStringLiteral("WINDOW"), {classOf(widget),
                                                  widget->objectName(), widget->windowTitle()});
                m_pending.append({widget, QDateTime::currentMSecsSinceEpoch()});
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    struct Pending
    {
        QPointer<QWidget> window;
        qint64 shownAt;
    };
    QTimer m_timer;
    QList<Pending> m_pending;

    // Answers are queued so that a window opened by an answer never runs inside this timer.
    void act(QWidget *window, const QString &what, const std::function<void()> &answer)
    {
        report(QStringLiteral("ACTION"), {classOf(window), what});
        QTimer::singleShot(0, window, answer);
    }

    // True once the window is answered.
    bool answer(QWidget *window, qint64 shownFor)
    {
        if (!window->isVisible())
            return true;
        if (auto *main = qobject_cast<MainWindow *>(window)) {
            const QString wanted = qEnvironmentVariable(kCloseWhen);
            const bool ready = wanted.isEmpty() ? shownFor >= kCloseAfterMs : main->windowTitle().contains(wanted);
            if (!ready)
                return false;
            // The marker says "not clean" for as long as the window is up.
            report(QStringLiteral("MARKER"), {QSettings().value(QStringLiteral("db/CleanShutdown")).toString()});
            act(main, QStringLiteral("close: ") + main->windowTitle(), [main] { main->close(); });
            return true;
        }
        if (shownFor < 300)
            return false;
        if (auto *setup = dynamic_cast<SetupChoiceDialog *>(window)) {
            const QString text = qEnvironmentVariable(kSetupButton);
            QPushButton *button = buttonWithText(setup, text);
            if (button) {
                act(setup, QStringLiteral("click: ") + text, [button] { button->click(); });
            } else {
                act(setup, QStringLiteral("no button \"%1\": reject").arg(text), [setup] { setup->reject(); });
            }
            return true;
        }
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            report(QStringLiteral("TEXT"), {box->text().simplified()});
            QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->escapeButton();
            if (button)
                act(box, QStringLiteral("click: ") + button->text(), [button] { button->click(); });
            else
                act(box, QStringLiteral("reject"), [box] { box->reject(); });
            return true;
        }
        if (window->windowTitle().startsWith(QStringLiteral("Language"))) {
            QPushButton *go = buttonWithText(window, QStringLiteral("->"));
            if (go) {
                act(window, QStringLiteral("click: ->"), [go] { go->click(); });
                return true;
            }
        }
        // A progress window goes by itself; any other dialog is turned down so that the run ends.
        if (window->inherits("ProgressDialog"))
            return true;
        if (auto *dialog = qobject_cast<QDialog *>(window)) {
            act(dialog, QStringLiteral("unexpected: reject"), [dialog] { dialog->reject(); });
            return true;
        }
        return true;
    }

    void tick()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = m_pending.size() - 1; i >= 0; --i) {
            const Pending &p = m_pending.at(i);
            if (!p.window || answer(p.window, now - p.shownAt))
                m_pending.removeAt(i);
        }
    }
};

void startWatcher()
{
    auto *watcher = new WindowWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

// Child mode: a data folder with a database holding one profile, recorded in the settings together with
// the language, as a finished first run leaves them. The variable is "folder|name" with "|auto" to open
// the last used profile at start.
int makeProfile(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(getAppName() + QStringLiteral(" 2.0"));
    QCoreApplication::setOrganizationName(getOrganizationName());
    QCoreApplication::setOrganizationDomain(getOrganizationDomain());
    const QStringList spec = qEnvironmentVariable(kMakeProfile).split(QLatin1Char('|'));
    const QString folder = spec.value(0);
    const QString name = spec.value(1);
    SetAppData(folder, true);
    QSettings().setValue(LanguageSettingKey, DefaultLanguage);
    return testfiles::makeProfileFolder(folder, {name}, spec.value(2) == QLatin1String("auto"), name) ? 0 : 2;
}

struct Run
{
    int exitCode = -1;   // -1: still running at the time limit, -2: crashed
    QString output;      // standard error and output together
    QStringList windows; // class and title of each window shown, in order
    QStringList actions;
    QString marker;      // the clean-shutdown marker while the main window was up
};

Run parseRun(int exitCode, const QString &output)
{
    Run r;
    r.exitCode = exitCode;
    r.output = output;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.value(0) == QLatin1String("WINDOW"))
            r.windows << f.value(1) + QStringLiteral(": ") + f.value(3);
        else if (f.value(0) == QLatin1String("ACTION"))
            r.actions << f.value(1) + QStringLiteral(": ") + f.value(2);
        else if (f.value(0) == QLatin1String("MARKER"))
            r.marker = f.value(1);
    }
    return r;
}

QStringList classesOf(const QStringList &windows)
{
    QStringList classes;
    for (const QString &w : windows)
        classes << w.section(QStringLiteral(": "), 0, 0);
    return classes;
}

// Every file under the folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestInteractiveStartup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_home;
    QProcess m_xvfb;
    QString m_display;

    QString settingsFile() const { return m_home + QStringLiteral("/.config/Quilm/Quilm 2.0.conf"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = testfiles::isolatedHomeEnvironment(m_home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/.runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        return env;
    }

    void freshHome()
    {
        m_home = m_tmp.filePath(QStringLiteral("home-%1-%2")
                                    .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                         QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
        QDir(m_home).removeRecursively();
        QDir().mkpath(m_home + QStringLiteral("/.runtime"));
        QFile::setPermissions(m_home + QStringLiteral("/.runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    Run run(const QHash<QString, QString> &extra)
    {
        QProcessEnvironment env = environment();
        env.insert(QString::fromLatin1(kAsQuilm), QStringLiteral("1"));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        const testfiles::ChildRun r = testfiles::runSelf(env, {}, kRunTimeoutMs);
        return parseRun(r.exitCode, r.output);
    }

    // A data folder holding the profile, recorded in the settings; empty on failure.
    QString prepare(const QString &profile, bool autoOpen)
    {
        const QString folder = m_home + QStringLiteral("/data");
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(kMakeProfile),
                   folder + QLatin1Char('|') + profile + (autoOpen ? QStringLiteral("|auto") : QString()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {});
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning().noquote() << p.readAll();
            return QString();
        }
        return folder;
    }

    // True once the server started for display n accepts connections; false when it gave up.
    bool serverReady(int n)
    {
        const QString socketPath = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000) {
            if (m_xvfb.waitForFinished(100))
                return false;
            QLocalSocket probe;
            probe.connectToServer(socketPath);
            if (!probe.waitForConnected(500))
                continue;
            // The display is ours only when the lock names our server.
            QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
            if (!lock.open(QIODevice::ReadOnly))
                return false;
            return lock.readAll().trimmed().toLongLong() == m_xvfb.processId() && m_xvfb.state() == QProcess::Running;
        }
        return false;
    }

    void stopXvfb()
    {
        if (m_xvfb.state() == QProcess::NotRunning)
            return;
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished();
        }
    }

    QString failure(const Run &r)
    {
        return QStringLiteral("exit %1; windows: %2; actions: %3\n%4\nXvfb %5: %6")
            .arg(r.exitCode)
            .arg(r.windows.join(QStringLiteral(" | ")), r.actions.join(QStringLiteral(" | ")), r.output.right(4000),
                 m_xvfb.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"),
                 QString::fromLocal8Bit(m_xvfb.readAll()).right(2000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (tools/deps.sh installs it): interactive start-up needs a display server");
        // Display numbers are taken through the server's lock file, so tests running side by side each get
        // their own; a number found busy is skipped.
        int display = -1;
        for (int attempt = 0; attempt < 20 && display < 0; ++attempt) {
            const int n = 100 + int(QRandomGenerator::global()->bounded(800));
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
                || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_xvfb.setProcessChannelMode(QProcess::MergedChannels);
            m_xvfb.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                // One server for several programs in a row: no reset between them.
                                QStringLiteral("-noreset")});
            if (!m_xvfb.waitForStarted(10000))
                QFAIL(qPrintable(m_xvfb.errorString()));
            if (serverReady(n))
                display = n;
            else
                stopXvfb();
        }
        QVERIFY2(display >= 0, qPrintable(QStringLiteral("no Xvfb display could be started: ")
                                          + QString::fromLocal8Bit(m_xvfb.readAll())));
        m_display = QStringLiteral(":%1").arg(display);
    }

    void cleanupTestCase() { stopXvfb(); }

    // First start: the language choice, then the data-folder screen; leaving there ends the program
    // with 0 and creates no data folder.
    void firstStartExit()
    {
        freshHome();
        const Run r = run({{QString::fromLatin1(kSetupButton), QStringLiteral("Cancel")}});
        QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
        QCOMPARE(classesOf(r.windows), (QStringList{"QDialog", "SetupChoiceDialog", "QMessageBox"}));
        QVERIFY2(r.windows.at(0).startsWith(QStringLiteral("QDialog: Language / ")), qPrintable(failure(r)));
        QCOMPARE(r.windows.at(1), QStringLiteral("SetupChoiceDialog: Quilm 2 Startup"));
        QCOMPARE(r.windows.at(2), QStringLiteral("QMessageBox: Exiting"));
        QCOMPARE(r.actions, (QStringList{"QDialog: click: ->", "SetupChoiceDialog: click: Cancel", "QMessageBox: click: OK"}));
        QVERIFY2(r.output.contains(QStringLiteral("As you did not select a data folder, Quilm will exit. Next time you "
                                                  "run Quilm, you will be asked again.")),
                 qPrintable(failure(r)));
        QVERIFY(r.output.contains(QStringLiteral("First time: no data folder recorded")));
        QVERIFY2(!r.output.contains(QStringLiteral("as Quilm data folder")), qPrintable(failure(r)));

        // The language is kept; no data folder is recorded or made.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(LanguageSettingKey).toString(), DefaultLanguage);
        QVERIFY(!settings.contains(QStringLiteral("Settings/AppData")));
        QVERIFY(!settings.contains(QStringLiteral("db/CleanShutdown")));
        const QStringList files = filesUnder(m_home);
        for (const QString &file : files) {
            QVERIFY2(!file.endsWith(QStringLiteral(".db")) && !file.endsWith(QStringLiteral(".lock"))
                         && !file.contains(QStringLiteral("Quilm20_Data")),
                     qPrintable(files.join(QLatin1Char('\n'))));
        }
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/Documents/Quilm20_Data")));
    }

    // A start with a data folder goes straight to the main window, opening the last used profile when
    // asked to; closing the window ends the program with 0 and marks the shutdown clean.
    void mainWindow_data()
    {
        QTest::addColumn<bool>("autoOpen");
        QTest::newRow("last used opened") << true;
        QTest::newRow("no profile opened") << false;
    }
    void mainWindow()
    {
        QFETCH(bool, autoOpen);
        freshHome();
        const QString folder = prepare(QStringLiteral("alice"), autoOpen);
        QVERIFY(!folder.isEmpty());

        QHash<QString, QString> extra;
        if (autoOpen)
            extra.insert(QString::fromLatin1(kCloseWhen), QStringLiteral("(Profile: alice)"));
        const Run r = run(extra);
        QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));

        // The main window is the first window; only the profile's progress window may follow it.
        QStringList classes = classesOf(r.windows);
        classes.removeAll(QStringLiteral("ProgressDialog"));
        QVERIFY2(classes == QStringList{QStringLiteral("MainWindow")}, qPrintable(failure(r)));
        QCOMPARE(classesOf(r.windows).value(0), QStringLiteral("MainWindow"));
        QCOMPARE(r.actions.size(), 1);
        QVERIFY2(r.actions.at(0).startsWith(QStringLiteral("MainWindow: close: ")), qPrintable(failure(r)));
        QCOMPARE(r.actions.at(0).contains(QStringLiteral("(Profile: alice)")), autoOpen);
        QCOMPARE(r.output.contains(QStringLiteral("Opening profile \"alice\"")), autoOpen);
        QVERIFY2(r.output.contains(QStringLiteral("Main: Clean shutdown flag OK")), qPrintable(failure(r)));

        // Unclean while the window was up, clean once it closed.
        QCOMPARE(r.marker, QStringLiteral("false"));
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("db/CleanShutdown")).toString(), QStringLiteral("true"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/quilm.lock")));
        if (autoOpen) {
            // The opened profile claimed itself for this computer; a clean close gives it up.
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Profiles/alice/lockfile")));
        }
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kAsQuilm)) {
        qAddPreRoutine(startWatcher);
        return quilmMain(argc, argv);
    }
    if (qEnvironmentVariableIsSet(kMakeProfile))
        return makeProfile(argc, argv);
    QCoreApplication app(argc, argv);
    TestInteractiveStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_interactiveStartup.moc"
