#include "support/sqlScript.h"

#include <QFile>
#include <QRegularExpression>

namespace sqlscript {

namespace {

QStringList splitValues(const QString &text)
{
    QStringList tokens;
    QString current;
    bool inQuote = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuote) {
            current += c;
            if (c == QLatin1Char('\'')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\''))
                    current += text.at(++i);
                else
                    inQuote = false;
            }
        } else if (c == QLatin1Char(',')) {
            tokens << current.trimmed();
            current.clear();
        } else {
            if (c == QLatin1Char('\''))
                inQuote = true;
            current += c;
        }
    }
    tokens << current.trimmed();
    return tokens;
}

} // namespace

QVariant decode(const QString &literal)
{
    if (literal.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    if (literal.size() >= 3 && (literal.startsWith(QLatin1String("X'")) || literal.startsWith(QLatin1String("x'")))
        && literal.endsWith(QLatin1Char('\'')))
        return QByteArray::fromHex(literal.mid(2, literal.size() - 3).toLatin1());
    if (literal.size() >= 2 && literal.startsWith(QLatin1Char('\'')) && literal.endsWith(QLatin1Char('\''))) {
        const QString body = literal.mid(1, literal.size() - 2);
        QString out;
        for (int i = 0; i < body.size(); ++i) {
            const QChar c = body.at(i);
            const QChar next = i + 1 < body.size() ? body.at(i + 1) : QChar();
            if (c == QLatin1Char('\'') && next == QLatin1Char('\'')) {
                out += c;
                ++i;
            } else if (c == QLatin1Char('\\') && next == QLatin1Char('\\')) {
                out += c;
                ++i;
            } else if (c == QLatin1Char('\\') && next == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
            } else if (c == QLatin1Char('\\') && next == QLatin1Char('r')) {
                out += QLatin1Char('\r');
                ++i;
            } else {
                out += c;
            }
        }
        return out;
    }
    return literal;
}

bool read(const QString &path, QList<Row> &rows, QString *error)
{
    static const QRegularExpression insert(QStringLiteral("^INSERT INTO (\\w+) \\((.*?)\\) VALUES \\((.*)\\);$"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open ") + path;
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        const QRegularExpressionMatch match = insert.match(line);
        const QStringList columns = match.captured(2).split(QStringLiteral(", "));
        const QStringList tokens = splitValues(match.captured(3));
        if (!match.hasMatch() || columns.size() != tokens.size()) {
            if (error)
                *error = QStringLiteral("bad line in %1: %2").arg(path, line);
            return false;
        }
        Row row;
        row.table = match.captured(1);
        row.columns = columns;
        for (int i = 0; i < columns.size(); ++i) {
            row.raw.insert(columns.at(i), tokens.at(i));
            row.values.insert(columns.at(i), decode(tokens.at(i)));
        }
        rows << row;
    }
    return true;
}

} // namespace sqlscript
