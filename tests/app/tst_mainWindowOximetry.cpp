#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "dialogs/oximeterImport.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "pages/daily.h"

#include "support/modalAnswers.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/viatom/viatomFiles.h"
#include "support/viatom/viatomImporter.h"

#include <QAction>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

const QDate kNight(2024, 3, 5);
const QDateTime kBedtime(kNight, QTime(22, 15, 30));

// One CPAP session of the night with flow and pressure, stored as an import stores it.
bool storeCpapNight()
{
    Machine *cpap = ImportStore::findOrCreateMachine(p_profile, MachineInfo(MT_CPAP, 0, QStringLiteral("TestCPAP"),
                                                                            QStringLiteral("Test"),
                                                                            QStringLiteral("CPAP"), QString(),
                                                                            QStringLiteral("C1"), QString()));
    if (!cpap || !cpap->SaveToDatabase())
        return false;
    auto *night = new Session(cpap, SessionID(kBedtime.toSecsSinceEpoch()));
    const qint64 start = kBedtime.toMSecsSinceEpoch();
    night->set_first(start);
    night->set_last(start + 2 * kHour);
    for (const auto &[code, value] : {std::pair{ch::FlowRate, qint16(20)}, std::pair{ch::Pressure, qint16(9)}}) {
        addSteadyWaveform(*night, code, start, 2 * 60, value, float(kMinute));
        announceChannel(*night, code);
    }
    night->UpdateSummaries();
    ImportStore store(QStringLiteral("test"));
    const QList<Session *> parts = store.file(night);
    return !parts.isEmpty() && store.store(parts);
}

// The titles of the graphs the page's graph list offers.
QStringList listedGraphs(Daily *daily)
{
    auto *combo = daily->findChild<QComboBox *>(QStringLiteral("graphCombo"));
    QStringList titles;
    for (int row = 1; row + 1 < combo->count(); ++row)
        titles << combo->itemText(row);
    return titles;
}

} // namespace

class tst_mainWindowOximetry : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowOximetry"))); }
    void init() { QVERIFY(mainwindowtest::openWindow(m_db, m_window)); }
    void cleanup()
    {
        mainwindowtest::closeWindow(m_db, m_window, []() { deleteLoaders(); });
    }

    // The Oximetry button and View > Oximetry run the wizard modally over the window.
    void opensTheWizard_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("button") << false;
        QTest::newRow("menu") << true;
    }
    void opensTheWizard()
    {
        QFETCH(bool, menu);
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("Alex")));
        QPointer<OximeterImport> opened;
        bool overWindow = false;
        int page = -1;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *wizard = qobject_cast<OximeterImport *>(modal);
                if (!wizard)
                    return false;
                opened = wizard;
                overWindow = wizard->parentWidget() == m_window.get() && wizard->isModal();
                page = wizard->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex();
                QMetaObject::invokeMethod(wizard, &QDialog::reject, Qt::QueuedConnection);
                return true;
            });
            if (menu)
                m_window->findChild<QAction *>(QStringLiteral("actionView_Oximetry"))->trigger();
            else
                m_window->findChild<QToolButton *>(QStringLiteral("oximetryButton"))->click();
            QCOMPARE(answers.titles, QStringList{"Oximeter Import Wizard"});
        }
        QVERIFY(overWindow);
        QCOMPARE(page, 0); // the welcome page of a new profile
        QVERIFY(opened.isNull());
    }

    // Daily made for a profile of CPAP data has no oximetry graphs; an O2Ring night imported
    // while it is open gets its SpO2 and Pulse graphs at once, placed as a new start places them.
    void importedOximetryGetsItsGraphs()
    {
        registerLoader(viatomfiles::importer().release());
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("Alex")));
        QVERIFY(storeCpapNight());
        m_window->reloadProfile();
        Daily *daily = m_window->daily();
        QVERIFY(daily);
        gGraphView *view = daily->graphView();
        QVERIFY(view->findGraph(QStringLiteral("FlowRate")));
        QVERIFY(!view->findGraph(QStringLiteral("SPO2")));
        QVERIFY(!view->findGraph(QStringLiteral("Pulse")));
        daily->LoadDate(kNight);
        QTRY_COMPARE(daily->shownDate(), kNight);
        const QStringList before = listedGraphs(daily);

        QTemporaryDir files;
        viatomfiles::HeaderFile ring;
        ring.start = kBedtime.addSecs(300);
        ring.samples = viatomfiles::night(1500);
        ring.duration = 4 * int(ring.samples.size());
        // The device's folder names it.
        const QString path = files.filePath(QStringLiteral("O2Ring 2345/")
                                            + viatomfiles::timedName(ring.start, QStringLiteral("O2Ring 2345_")));
        QVERIFY(viatomfiles::writeFile(path, ring.data()));
        {
            ModalAnswers answers({}, mainwindowtest::typeIntoFileDialogs({path}));
            m_window->findChild<QAction *>(QStringLiteral("actionImport_Viatom_Data"))->trigger();
        }
        QVERIFY(p_profile->lookupMachine(QStringLiteral("O2Ring 2345"), QStringLiteral("Viatom")));

        // The window reloads the shown night after the import.
        QTRY_VERIFY(view->findGraph(QStringLiteral("SPO2")) && view->day());
        QCOMPARE(daily->graphView(), view);
        QStringList order;
        for (gGraph *graph : view->graphs())
            order << graph->name();
        // The oximetry graphs follow the CPAP channels and come before the page's own graphs.
        QVERIFY2(order.indexOf(QStringLiteral("Pressure")) < order.indexOf(QStringLiteral("Pulse"))
                     && order.indexOf(QStringLiteral("Pulse")) < order.indexOf(QStringLiteral("SPO2"))
                     && order.indexOf(QStringLiteral("SPO2")) < order.indexOf(QStringLiteral("AHI")),
                 qPrintable(order.join(u' ')));
        for (const char *code : {"SPO2", "Pulse"}) {
            gGraph *graph = view->findGraph(QString::fromLatin1(code));
            QVERIFY2(graph && graph->visible() && !graph->isEmpty(), code);
            QVERIFY2(graph->layers().size() > 3, code); // grid, chart, session strip, axes
        }
        // The ring's movement gets its graph too.
        QStringList after = listedGraphs(daily);
        QVERIFY2(after.size() == before.size() + 3, qPrintable(after.join(u',')));
        for (ChannelID id : {ch::SPO2, ch::Pulse, ch::Motion})
            after.removeOne(schema::channel[id].label());
        QCOMPARE(after, before);
        after = listedGraphs(daily);

        // Seen as a person would: the page at a usual size with its graphs drawn. The hidden window
        // draws no graphs, so the page is lifted out of it for the picture and put back.
        QTabWidget *tabs = m_window->tabWidget();
        const int tab = tabs->indexOf(daily);
        const QString tabText = tabs->tabText(tab);
        tabs->removeTab(tab);
        daily->setParent(nullptr);
        daily->setAttribute(Qt::WA_DontShowOnScreen);
        daily->resize(1280, 1450);
        daily->show();
        daily->setSidebarVisible(true);
        view->updateScale();
        QCoreApplication::processEvents();
        QImage image = daily->grab().toImage();
        {
            QPainter painter(&image);
            painter.drawPixmap(view->mapTo(daily, QPoint(0, 0)), view->renderPixmap());
        }
        QVERIFY(image.save(testfiles::picturePath(QStringLiteral("dailyImportedOximetry.png"))));
        daily->hide();
        tabs->insertTab(tab, daily, tabText);

        // Another import brings no second graph of a channel.
        daily->LoadDate(kNight.addDays(-1));
        daily->LoadDate(kNight);
        QTRY_COMPARE(daily->shownDate(), kNight);
        QCOMPARE(listedGraphs(daily), after);
    }
};

QUILM_TEST_MAIN(tst_mainWindowOximetry)
#include "tst_mainWindowOximetry.moc"
