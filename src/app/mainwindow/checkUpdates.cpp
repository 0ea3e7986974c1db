#include "app/mainwindow/checkUpdates.h"

#include "app/mainwindow/platform/updateServer.h"
#include "app/mainwindow/platform/urlOpener.h"
#include "DormLib/common/appInfo.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/profiles/applicationSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QSysInfo>
#include <QXmlStreamReader>

namespace {

// The text of the update-information file last read, lower-cased; every parse reads it.
QString versionXML;

// Text from the file may stand inside a single-quoted attribute.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

// The installers address as the message may link it, or empty when it is refused.
QString acceptedLink(const QString &installers)
{
    const QUrl url(installers.trimmed());
    const UpdateServer server = updateServer();
    if (!server.linkAccepted(url)) {
        qWarning().noquote() << QStringLiteral(
                                    "CheckUpdates::compareVersions: download link refused, not an "
                                    "address on %1: %2")
                                    .arg(server.versionsUrl.host(), installers.trimmed());
        return QString();
    }
    // The message quotes its links with single quotes.
    return url.toString(QUrl::FullyEncoded).replace(QLatin1Char('\''), QStringLiteral("%27"));
}

QString failureMessage()
{
    return QObject::tr("Unable to check for updates. Please try again later.");
}

void readPlatform(QXmlStreamReader &xml, UpdateInfo &info)
{
    const Version &running = getVersion();
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("version")) {
            const QString text = xml.readElementText();
            const Version version(text);
            if (!version.IsValid())
                qWarning() << "Server file versions.xml contains an invalid version code" << text;
            else if (version.compare(running) > 0)
                info.version = text;
        } else if (xml.name() == QLatin1String("notes")) {
            info.notes = xml.readElementText();
        } else {
            xml.skipCurrentElement();
        }
    }
}

void readGroup(QXmlStreamReader &xml, const QString &platform, UpdateInfo &info)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("installers")) {
            info.installers = xml.readElementText();
        } else if (xml.name() == QLatin1String("platform")) {
            const QString id = xml.attributes().value(QLatin1String("id")).toString();
            if (id == platform || (id == QLatin1String("all") && info.platform.isEmpty())) {
                info.platform = id;
                readPlatform(xml, info);
            } else {
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

} // namespace

QString platformName()
{
    return QStringLiteral("unknown");
}

UpdateInfo parseUpdateXML(const QString &group, const QString &platform)
{
    UpdateInfo info;
    QXmlStreamReader xml(versionXML);
    if (!xml.readNextStartElement())
        return info;
    if (xml.name() != QLatin1String("quilm")) {
        qWarning() << "Versions.xml file improperly formed --" << xml.errorString();
        return info;
    }
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("group") && attributes.hasAttribute(QLatin1String("id"))
            && attributes.value(QLatin1String("id")) == group) {
            readGroup(xml, platform, info);
        } else {
            xml.skipCurrentElement();
        }
    }
    // A cut-off or broken document is no answer, whatever it held up to the break.
    if (xml.hasError()) {
        qWarning() << "Versions.xml file improperly formed --" << xml.errorString();
        return UpdateInfo();
    }
    info.readable = true;
    return info;
}

CheckUpdates::CheckUpdates(QWidget *parent) : QMainWindow(parent), m_manager(new QNetworkAccessManager(this)) {}

CheckUpdates::~CheckUpdates()
{
    disconnect(m_manager, &QNetworkAccessManager::finished, this, &CheckUpdates::replyFinished);
}

void CheckUpdates::checkForUpdates(bool showIfCurrent)
{
    m_showIfCurrent = showIfCurrent;
    m_checkTestVersions = false;
    if (!getVersion().mPrerelease.isEmpty()) {
        m_checkTestVersions = true;
        versionXML = readLocalVersions();
        if (!versionXML.isEmpty()) {
            compareVersions();
            m_elapsedTime = 0;
            m_progress = nullptr;
            showMessage();
            return;
        }
    } else {
        m_checkTestVersions = appSettings && appSettings->allowEarlyUpdates();
    }

    const UpdateServer server = updateServer();
    if (server.versionsUrl.isEmpty()) {
        qDebug() << "CheckUpdates::checkForUpdates: no update server is configured; no check made";
        if (m_showIfCurrent) {
            m_msg = QObject::tr("There is no update server configured, so Quilm cannot check for updates.");
            m_msgIsReady = true;
            showMessage();
        }
        return;
    }
    if (!server.schemeAccepted(server.versionsUrl)) {
        qWarning().noquote() << "CheckUpdates::checkForUpdates: refusing to fetch update information over"
                             << server.versionsUrl.toString();
        if (m_showIfCurrent) {
            m_msg = failureMessage();
            m_msgIsReady = true;
            showMessage();
        }
        return;
    }

    m_readTimer.start();
    connect(m_manager, &QNetworkAccessManager::finished, this, &CheckUpdates::replyFinished);
    QNetworkRequest request(server.versionsUrl);
    // Without a limit a stalled server would keep the user in the busy window for good.
    if (m_showIfCurrent)
        request.setTransferTimeout(server.userTimeoutMs);
    m_manager->get(request);
    qDebug() << "Starting network request for" << server.versionsUrl.toString();

    if (!m_showIfCurrent)
        return;
    if (Prompts::isInteractive()) {
        m_progress = new QProgressDialog(this);
        m_progress->setWindowFlags(m_progress->windowFlags() & ~Qt::WindowContextHelpButtonHint
                                   & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowMaximizeButtonHint);
        m_progress->setLabelText(tr("Checking for newer Quilm versions"));
        m_progress->setMinimumDuration(500);
        m_progress->setRange(0, 0);
        m_progress->setCancelButton(nullptr);
        m_progress->setWindowTitle(getAppName());
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->show();
    }
    QEventLoop wait;
    m_wait = &wait;
    wait.exec();
    m_wait = nullptr;
    showMessage();
}

QString CheckUpdates::readLocalVersions()
{
    const QString path = GetAppData() + QStringLiteral("/versions.xml");
    qDebug() << "Local version control file at" << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Cannot open local version control file" << path << "-" << file.errorString();
        return QString();
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (file.error() != QFileDevice::NoError) {
        qDebug() << "Error reading local version control file" << path << "-" << file.errorString();
        qDebug() << "versionXML" << versionXML;
        return QString();
    }
    return QString::fromUtf8(bytes).toLower();
}

void CheckUpdates::replyFinished(QNetworkReply *reply)
{
    if (m_progress) {
        m_progress->reset();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            qWarning().noquote() << QStringLiteral("Update Check Error: no answer from %1 within %2 s")
                                        .arg(reply->url().toString())
                                        .arg(updateServer().userTimeoutMs / 1000.0);
        else
            qWarning() << "Update Check Error:" << reply->errorString();
        reply->deleteLater();
        if (m_showIfCurrent) {
            m_msg = failureMessage();
            m_msgIsReady = true;
        }
    } else {
        qDebug() << "Update check HTML return" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                 << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        QByteArray body = reply->readAll();
        for (char &c : body) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        versionXML = QString::fromUtf8(body);
        reply->deleteLater();
        if (m_showIfCurrent) {
            m_elapsedTime = float(m_readTimer.elapsed()) / 1000.0f;
            qDebug() << "Elapsed time to read versions.XML from web:" << m_elapsedTime << "seconds";
        } else {
            m_elapsedTime = 0;
        }
        compareVersions();
    }
    // The user-asked check shows its answer once its wait has ended.
    if (m_wait)
        m_wait->quit();
}

void CheckUpdates::compareVersions()
{
    UpdateInfo release = parseUpdateXML(QStringLiteral("release"), platformName());
    UpdateInfo test = parseUpdateXML(QStringLiteral("test"), platformName());
    m_msg.clear();

    // An empty or broken answer says nothing about newer versions: the check failed.
    if (!release.readable) {
        qWarning() << "CheckUpdates::compareVersions: the update information is empty or unreadable";
        if (m_showIfCurrent) {
            m_msg = failureMessage();
            m_msgIsReady = true;
        }
        return;
    }

    if (!m_checkTestVersions)
        test.version.clear();
    const QString running = QObject::tr("You are running Quilm %1").arg(getVersion().toString().toHtmlEscaped());
    if (!release.version.isEmpty() || !test.version.isEmpty()) {
        m_msg = QObject::tr("A more recent version of Quilm is available");
        m_msg += QStringLiteral("<p>") + running + QStringLiteral("</p>");
        if (!release.version.isEmpty()) {
            const QString link = acceptedLink(release.installers);
            m_msg += QStringLiteral("<p>");
            if (link.isEmpty())
                m_msg += QObject::tr("Quilm %1 is available.").arg(escaped(release.version));
            else
                m_msg += QObject::tr("Quilm %1 is available <a href='%2'>here</a>.")
                             .arg(escaped(release.version), escaped(link));
            m_msg += QStringLiteral("</p>");
        }
        if (m_checkTestVersions && !test.version.isEmpty()) {
            const QString link = acceptedLink(test.installers);
            m_msg += QStringLiteral("<p>");
            if (link.isEmpty())
                m_msg += QObject::tr("Information about more recent test version %1 is available.")
                             .arg(escaped(test.version));
            else
                m_msg += QObject::tr("Information about more recent test version %1 is available at <a "
                                     "href='%2'>%2</a>")
                             .arg(escaped(test.version), escaped(link));
            m_msg += QStringLiteral("</p>");
        }
    } else if (m_showIfCurrent) {
        const QString kind = getVersion().mPrerelease.isEmpty() ? QObject::tr("release") : QObject::tr("test version");
        m_msg = QObject::tr("You are running the latest %1 of Quilm").arg(kind);
        m_msg += QStringLiteral("<p>") + running + QStringLiteral("</p>");
    }
    if (!m_msg.isEmpty())
        m_msgIsReady = true;
    if (appSettings)
        appSettings->setUpdatesLastChecked(QDateTime::currentDateTime());
}

void CheckUpdates::showMessage()
{
    if (!m_msgIsReady)
        return;
    if (m_progress) {
        m_progress->reset();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    const QString title = QObject::tr("Check for Quilm Updates");
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, title, m_msg, QStringLiteral("Ok"));
        m_msgIsReady = false;
        return;
    }
    QMessageBox box;
    box.setWindowTitle(title);
    box.setTextFormat(Qt::RichText);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    // Links go through the program's opener, like every other link it offers.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, &box, [](const QString &link) { urlOpener().openUrl(QUrl(link)); });
    }
    // That desktop draws the box too small when its text is set before it is shown.
    if (QSysInfo::prettyProductName().contains(QLatin1String("Ubuntu 22"), Qt::CaseInsensitive))
        box.show();
    box.setText(m_msg);
    box.exec();
    m_msgIsReady = false;
}
