#include "DormLib/loaders/prs1/prs1Loader.h"

#include "DormLib/common/logger.h"

#include <QDebug>

PRS1Loader::PRS1Loader() = default;

PRS1Loader::~PRS1Loader() = default;

void PRS1Loader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering PRS1Loader";
    registerLoader(new PRS1Loader());
    registered = true;
}

bool PRS1Loader::Detect(const QString &)
{
    return false;
}

int PRS1Loader::Open(const QString &path)
{
    qWarning().noquote() << "PRS1Loader: importing Philips Respironics data is not supported yet:"
                         << terminalSafe(path);
    return -1;
}

QStringList PRS1Loader::loaderAliases() const
{
    return {QStringLiteral("philips"), QStringLiteral("respironics")};
}

const QString &PRS1Loader::loaderName() const
{
    static const QString name = QStringLiteral("PRS1");
    return name;
}
