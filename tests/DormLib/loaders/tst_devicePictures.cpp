#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/builtinLoaders.h"
#include "DormLib/schema/schema.h"

#include "support/testMain.h"

#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

// The device pictures the import windows show ("CPAP Data Located", "Importing CPAP data").
class TestDevicePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        schema::init();
        registerBuiltinLoaders();
    }
    void cleanupTestCase() { deleteLoaders(); }

    // Every loader with a picture of its own gets it for its data, also where what PeekInfo
    // reads names no series with a picture (a folder of files rather than a named card).
    void everyLoadersPicture()
    {
        QTemporaryDir folder;
        int pictured = 0;
        for (MachineLoader *loader : loadersOfType(MT_UNKNOWN)) {
            const QString path = loader->seriesPixmapPath(loader->defaultInfo().series);
            if (path == QLatin1String(":/icons/mask.png"))
                continue;
            ++pictured;
            const QImage shown = loader->devicePixmap(loader->PeekInfo(folder.path())).toImage();
            QVERIFY2(!shown.isNull() && shown == QPixmap(path).toImage(), qPrintable(loader->loaderName()));
        }
        QVERIFY2(pictured >= 6, qPrintable(QString::number(pictured)));
    }
};

QUILM_TEST_MAIN(TestDevicePictures)
#include "tst_devicePictures.moc"
