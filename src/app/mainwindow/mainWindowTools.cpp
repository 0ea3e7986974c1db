#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/aboutDialog.h"
#include "app/mainwindow/checkUpdates.h"
#include "app/startup/languageSelection.h"
#include "DormLib/common/appInfo.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "graphs/gGraphView.h"
#include "pages/daily.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kLastScreenShotPath = QStringLiteral("LastScreenShotPath");

// One graph view as the screenshot paints it over the grabbed window.
struct CapturedView
{
    gGraphView *view;
    QPoint offset;
    QRegion region;
    QPixmap pixmap;
};

} // namespace

void MainWindow::showAboutIfDue()
{
    if (m_batchMode || !appSettings || appSettings->showAboutDialog() <= 0)
        return;
    // Nobody would see it: it stays due for a start with someone at the screen.
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, tr("About Quilm %1").arg(getVersion().displayString()),
                               QStringLiteral("Release Notes"), QStringLiteral("not shown"));
        return;
    }
    auto *about = new AboutDialog(this);
    about->exec();
    appSettings->setShowAboutDialog(-1);
    about->deleteLater();
}

void MainWindow::on_action_About_triggered()
{
    auto *about = new AboutDialog(this);
    about->exec();
    about->deleteLater();
}

void MainWindow::startUpdateCheck(bool showWhenCurrent)
{
    // An earlier checker stays a child of the window; its pending message is no longer shown.
    m_updateChecker = new CheckUpdates(this);
    m_updateChecker->checkForUpdates(showWhenCurrent);
}

void MainWindow::on_action_Check_for_Updates_triggered()
{
    startUpdateCheck(true);
}

QString MainWindow::profilePath(const QString &key) const
{
    if (p_profile && p_profile->contains(key)) {
        const QString folder = p_profile->value(key).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return documentsFolder();
}

void MainWindow::saveProfilePath(const QString &key, const QString &path)
{
    if (p_profile)
        (*p_profile)[key] = path;
}

void MainWindow::on_action_Screenshot_triggered()
{
    setUpdatesEnabled(false);
    if (m_daily)
        m_daily->hideForScreenshot();
    if (QWidget *toolBox = findChild<QWidget *>(QStringLiteral("toolBox"))) {
        m_toolBoxWasVisible = toolBox->isVisible();
        toolBox->hide();
    } else {
        m_toolBoxWasVisible = false;
    }
    setUpdatesEnabled(true);
    // The window lays itself out without them before the picture is taken.
    QTimer::singleShot(250, this, [this]() { QMetaObject::invokeMethod(this, "DelayedScreenshot"); });
}

void MainWindow::DelayedScreenshot()
{
    // The graphs are OpenGL widgets, which a grab of the window leaves blank: each is drawn on its own.
    QList<CapturedView> views;
    for (gGraphView *view : findChildren<gGraphView *>()) {
        if (!view->isVisible() || view->window() != this || view->visibleRegion().isEmpty())
            continue;
        const QPoint offset = view->mapTo(this, QPoint(0, 0));
        views.append(CapturedView{view, offset, view->visibleRegion().translated(offset), view->renderPixmap()});
    }
    const QPointer<QWidget> focus = focusWidget();
    for (const CapturedView &captured : std::as_const(views))
        captured.view->hide();
    QPixmap grabbed = grab(rect());
    for (const CapturedView &captured : std::as_const(views))
        captured.view->show();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    if (!views.isEmpty()) {
        QPainter painter(&grabbed);
        for (const CapturedView &captured : std::as_const(views)) {
            painter.setClipRegion(captured.region);
            painter.drawPixmap(captured.offset, captured.pixmap);
        }
    }

    const qreal ratio = grabbed.devicePixelRatio();
    const QSize size = grabbed.deviceIndependentSize().toSize();
    qDebug() << "Screenshot: device pixel ratio" << ratio << "grabbed size" << grabbed.size();
    const int headerHeight = fontMetrics().height() + 8;
    QPixmap picture(qRound(size.width() * ratio), qRound((size.height() + headerHeight) * ratio));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, size.width(), headerHeight), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(QRect(8, 0, size.width() - 8, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         getAppNameAndVersion());
        painter.drawPixmap(0, headerHeight, grabbed);
    }

    const QString fileName =
        QStringLiteral("/screenshot-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))
        + QStringLiteral(".png");
    QString path;
    if (appSettings && appSettings->dontAskWhenSavingScreenshots()) {
        const QString folder = p_pref ? p_pref->Expand(QStringLiteral("{home}/Screenshots"))
                                      : GetAppData() + QStringLiteral("/Screenshots");
        if (!QDir(folder).exists())
            QDir().mkdir(folder);
        path = folder + fileName;
    } else {
        QString start = profilePath(kLastScreenShotPath);
        if (start.isEmpty())
            start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QString title = tr("Choose where to save screenshot");
        if (Prompts::isInteractive()) {
            path = QFileDialog::getSaveFileName(this, title, start + fileName, tr("Image files (*.png)"), nullptr,
                                                fileDialogOptions());
            if (!path.isEmpty() && !path.toLower().endsWith(QLatin1String(".png")))
                path += QStringLiteral(".png");
        } else {
            Prompts::logUnanswered(QtDebugMsg, title, start + fileName, QStringLiteral("Cancel"));
        }
    }

    if (!path.isEmpty()) {
        qDebug() << "Saving screenshot to" << path;
        if (picture.save(path)) {
            showNotification(tr("Screenshot saved to file \"%1\"").arg(QDir::toNativeSeparators(path)), QString(),
                             5000);
            saveProfilePath(kLastScreenShotPath, QFileInfo(path).absolutePath());
        } else {
            showNotification(tr("There was an error saving screenshot to file \"%1\"").arg(QDir::toNativeSeparators(path)),
                             QString(), 5000);
        }
    }

    setUpdatesEnabled(false);
    if (m_daily)
        m_daily->showAfterScreenshot();
    if (QWidget *toolBox = findChild<QWidget *>(QStringLiteral("toolBox")))
        toolBox->setVisible(m_toolBoxWasVisible);
    setUpdatesEnabled(true);
}

void MainWindow::on_actionSystem_Information_triggered()
{
    QString text;
    for (const QString &line : getBuildInfo())
        text += line + QStringLiteral("<br/>");

    QDialog dialog(this);
    dialog.setWindowTitle(tr("Quilm Information"));
    auto *icon = new QLabel(&dialog);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto *browser = new QTextBrowser(&dialog);
    browser->setObjectName(QStringLiteral("systemInformationText"));
    browser->setReadOnly(true);
    browser->setFrameShape(QFrame::NoFrame);
    browser->setHtml(text);
    QPalette palette = browser->palette();
    palette.setBrush(QPalette::Base, QBrush(dialog.palette().color(QPalette::Window)));
    browser->setPalette(palette);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(browser, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QPushButton *copy = buttons->addButton(tr("Copy to Clipboard"), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(copy, &QPushButton::clicked, &dialog,
            [browser]() { QApplication::clipboard()->setText(browser->toPlainText()); });

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    layout->addLayout(row);
    layout->addWidget(buttons);
    dialog.resize(500, 350);
    dialog.exec();
}
