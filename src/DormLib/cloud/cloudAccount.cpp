#include "DormLib/cloud/cloudAccount.h"

#include "DormLib/cloud/oauth2Handler.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

CloudAccount::CloudAccount(QObject *owner_, const OAuth2Config &config, const QString &provider_)
    : owner(owner_)
    , provider(provider_)
    , handler(new OAuth2Handler(config, owner_))
    , manager(new QNetworkAccessManager(owner_))
{
    handler->loadTokens(provider);
}

bool CloudAccount::isAuthenticated() const
{
    return handler->isTokenValid() || handler->hasRefreshToken();
}

CloudAccount::Next CloudAccount::authenticate()
{
    pendingUpload = false;
    if (handler->isTokenValid())
        return Next::RunNow;
    if (handler->hasRefreshToken())
        handler->refreshAccessToken();
    else
        handler->startAuthorization();
    return Next::Wait;
}

void CloudAccount::signOut()
{
    handler->clearTokens(provider);
}

CloudAccount::Next CloudAccount::startUpload()
{
    cancelled = false;
    shareUrl.clear();
    if (filePath.isEmpty())
        return Next::Fail;
    if (handler->isTokenValid())
        return Next::RunNow;
    pendingUpload = true;
    if (handler->hasRefreshToken())
        handler->refreshAccessToken();
    else
        handler->startAuthorization();
    return Next::Wait;
}

void CloudAccount::upload(const std::function<void()> &firstStep, const std::function<void(const QString &)> &fail)
{
    switch (startUpload()) {
    case Next::Fail:
        fail(QCoreApplication::translate("CloudAccount", "No file specified for upload."));
        break;
    case Next::RunNow:
        firstStep();
        break;
    case Next::Wait:
        break;
    }
}

bool CloudAccount::takePendingAfterSignIn()
{
    handler->saveTokens(provider);
    const bool run = pendingUpload;
    pendingUpload = false;
    return run;
}

void CloudAccount::cancel()
{
    cancelled = true;
    if (reply)
        reply->abort();
}

void CloudAccount::release()
{
    if (reply) {
        QObject::disconnect(reply, nullptr, owner, nullptr);
        reply->deleteLater();
        reply = nullptr;
    }
    delete file;
    file = nullptr;
}

bool CloudAccount::openFile(QString &error)
{
    file = new QFile(filePath);
    if (file->open(QIODevice::ReadOnly))
        return true;
    error =
        QCoreApplication::translate("CloudAccount", "Could not open file for reading:\n%1").arg(file->errorString());
    delete file;
    file = nullptr;
    return false;
}

QByteArray CloudAccount::bearer() const
{
    return "Bearer " + handler->accessToken().toUtf8();
}
