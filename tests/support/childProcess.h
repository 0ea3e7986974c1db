#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// For state a process decides once (portable mode, locale, time zone, caches): run a program, usually this
// test executable in a probe mode, with extra environment variables.
namespace testfiles {

// The non-empty lines the program wrote to its standard output; empty when it did not finish within 30 s.
QStringList runChild(const QString &program, const QHash<QString, QString> &environment,
                     const QStringList &arguments = {});

} // namespace testfiles
