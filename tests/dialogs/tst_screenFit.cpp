#include <QtTest>

#include "dialogs/screenFit.h"
#include "support/testMain.h"

// Where a window goes on a screen, its window manager's frame included: a geometry kept from a
// larger screen, a frame known only later, panels, a second screen and a least size.
class tst_screenFit : public QObject
{
    Q_OBJECT

private slots:
    void fittedClient_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QRect>("fitted");

        const QMargins openbox(1, 20, 1, 5);
        const QSize least(820, 496);
        const QRect savedLarge(41, 50, 1520, 930); // closed at 1520x930 on 1600x1000
        QTest::newRow("saved large, 1280x720") << QRect(0, 0, 1280, 720) << openbox << savedLarge << least
                                               << QRect(1, 20, 1278, 695);
        QTest::newRow("saved large, 1366x728") << QRect(0, 0, 1366, 728) << openbox << savedLarge << least
                                               << QRect(1, 20, 1364, 703);
        // Before the window manager framed it, the client alone fills the screen.
        QTest::newRow("frame not known yet") << QRect(0, 0, 1280, 720) << QMargins() << savedLarge << least
                                             << QRect(0, 0, 1280, 720);
        QTest::newRow("fits as it is") << QRect(0, 0, 1280, 720) << openbox << QRect(100, 100, 900, 500) << least
                                       << QRect(100, 100, 900, 500);
        QTest::newRow("past the right edge") << QRect(0, 0, 1280, 720) << openbox << QRect(1000, 100, 820, 500)
                                             << least << QRect(459, 100, 820, 500);
        QTest::newRow("title bar above the screen") << QRect(0, 0, 1280, 720) << openbox
                                                    << QRect(300, 0, 700, 695) << QSize() << QRect(300, 20, 700, 695);
        QTest::newRow("dialog as tall as the screen") << QRect(0, 0, 1280, 720) << openbox
                                                      << QRect(290, 20, 700, 720) << QSize()
                                                      << QRect(290, 20, 700, 695);
        QTest::newRow("panel at the top") << QRect(0, 30, 1366, 698) << openbox << savedLarge << least
                                          << QRect(1, 50, 1364, 673);
        QTest::newRow("second screen") << QRect(1280, 0, 1920, 1080) << QMargins(4, 24, 4, 4)
                                       << QRect(1300, -10, 900, 600) << least << QRect(1300, 24, 900, 600);
        // Never below the least size: the title bar stays on the screen, the bottom goes.
        QTest::newRow("least size taller than the screen")
            << QRect(0, 0, 1024, 600) << openbox << savedLarge << QSize(820, 700) << QRect(1, 20, 1022, 700);
    }
    void fittedClient()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, client);
        QFETCH(QSize, least);
        QFETCH(QRect, fitted);
        QCOMPARE(screenfit::fittedClient(available, frame, client, least), fitted);
    }
};

QUILM_TEST_MAIN(tst_screenFit)
#include "tst_screenFit.moc"
