#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

// The service a share link belongs to.
enum class CloudProvider : int {
    Unknown = 0,
    Dropbox = 1,
    GoogleDrive = 2,
    OneDrive = 3,
    ProtonDrive = 4,
    FileHost = 5,
    Box = 6,
    DirectLink = 7
};

// The host names by which share links are recognised, where their direct downloads are fetched,
// and which domains a download may be redirected to. The defaults are the public services; tests
// point them at a local server.
struct CloudServiceHosts
{
    QString oneDriveShortHost = QStringLiteral("1drv.ms");
    QString dropboxDomain = QStringLiteral("dropbox.com");
    QString dropboxWebHost = QStringLiteral("www.dropbox.com");
    QString dropboxContentHost = QStringLiteral("dl.dropboxusercontent.com");
    QString googleDocsHost = QStringLiteral("docs.google.com");
    QString googleDriveHost = QStringLiteral("drive.google.com");
    QString sharePointDomain = QStringLiteral("sharepoint.com");
    QString microsoftConsumerDomain = QStringLiteral("live.com");
    QString fileHost = QStringLiteral("0x0.st");
    QString boxAppHost = QStringLiteral("app.box.com");
    QString boxWebHost = QStringLiteral("www.box.com");
    QString protonDriveHost = QStringLiteral("drive.proton.me");
    // Scheme, host and port of the direct-download forms.
    QUrl googleDriveDownload = QUrl(QStringLiteral("https://drive.google.com"));
    QUrl oneDriveApi = QUrl(QStringLiteral("https://api.onedrive.com"));
    // Domains (and their subdomains) a service's download may be redirected to. A direct link
    // may only be redirected on its own host.
    QMap<CloudProvider, QStringList> redirectDomains = {
        {CloudProvider::Dropbox, {QStringLiteral("dropbox.com"), QStringLiteral("dropboxusercontent.com")}},
        {CloudProvider::GoogleDrive, {QStringLiteral("google.com"), QStringLiteral("googleusercontent.com")}},
        {CloudProvider::OneDrive,
         {QStringLiteral("onedrive.com"), QStringLiteral("1drv.com"), QStringLiteral("1drv.ms"),
          QStringLiteral("live.com"), QStringLiteral("livefilestore.com"), QStringLiteral("sharepoint.com")}},
        {CloudProvider::Box, {QStringLiteral("box.com"), QStringLiteral("boxcloud.com")}},
        {CloudProvider::FileHost, {QStringLiteral("0x0.st")}}};
};
