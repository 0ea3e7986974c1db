#include "pages/searchMatch.h"

#include <QDebug>

namespace {

// Matches a single one of the characters that have a meaning in an expression.
const QRegularExpression &specialCharacters()
{
    static const QRegularExpression special(QStringLiteral("[/\\\\\\[\\](){}|+^.$?*\\-]"));
    return special;
}

} // namespace

bool Match::compareOp(int opCode, int a, int b)
{
    if (opCode < 0 || opCode > 6)
        return false;
    const int result = a < b ? 1 : (a > b ? 2 : 4);
    return (opCode & result) != 0;
}

bool Match::compare(int a, int b) const
{
    return compareOp(opCode, a, b);
}

bool Match::compare(const QString &pattern, const QString &text) const
{
    if (opCode == 9)
        return searchPatternToRegex(pattern).match(text).hasMatch();
    if (opCode == 8)
        return text.contains(pattern, Qt::CaseInsensitive);
    return false;
}

void Match::updateMinMax(int value)
{
    if (!minMaxValid) {
        minMaxValid = true;
        minValue = value;
        maxValue = value;
    } else if (value < minValue) {
        minValue = value;
    } else if (value > maxValue) {
        maxValue = value;
    }
}

QString Match::valueToString(int value, const QString &fallback) const
{
    switch (valueKind) {
    case 2:
    case 3:
        return formatTime(value);
    case 4:
        return QStringLiteral("%1").arg(double(value) / 100.0, 0, 'f', 2);
    case 5:
    case 6:
        return QStringLiteral("%1").arg(value);
    case 7:
    case 8:
    case 9:
        return dayText;
    default:
        return fallback;
    }
}

QString Match::createMatchDescription()
{
    description = QStringLiteral("%1 %2 %3 %4 ").arg(matchName, opCodeStr, valueStr, units);
    return description;
}

QRegularExpression Match::searchPatternToRegex(const QString &pattern)
{
    QString p = pattern.simplified();
    int pos = 0;
    while (pos < p.size()) {
        const QRegularExpressionMatch found = specialCharacters().match(p, pos);
        if (!found.hasMatch())
            break;
        pos = int(found.capturedStart());
        const QChar c = p.at(pos);
        const QChar n = pos + 1 < p.size() ? p.at(pos + 1) : QChar();
        QString replacement;
        if (c == u'\\' && (n == u'*' || n == u'?' || n == u'\\')) {
            // An escaped wildcard or backslash is already a valid escape: keep both.
            pos += 2;
            continue;
        }
        if (c == u'\\') {
            p.remove(pos, 1);
        } else if (c == u'?') {
            replacement = QStringLiteral(".");
            p.replace(pos, 1, replacement);
        } else if (c == u'*') {
            int end = pos + 1;
            while (end < p.size() && (p.at(end) == u'*' || p.at(end) == u'?'))
                ++end;
            replacement = QStringLiteral(".*");
            p.replace(pos, end - pos, replacement);
        } else {
            replacement = QStringLiteral("\\") + c;
            p.replace(pos, 1, replacement);
        }
        pos += int(replacement.size());
    }
    QRegularExpression expression(p, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        qWarning().noquote() << "dailySearchTab:" << expression.errorString() << p;
        return QRegularExpression(QString(), QRegularExpression::CaseInsensitiveOption);
    }
    return expression;
}

QString Match::formatTime(int ms)
{
    return QStringLiteral("%1:%2:%3")
        .arg(ms / 3600000)
        .arg((ms % 3600000) / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms % 60000) / 1000, 2, 10, QLatin1Char('0'));
}

Matches::~Matches()
{
    clear();
    qDeleteAll(m_list);
}

Match *Matches::newMatch()
{
    if (m_count == m_list.size())
        m_list.append(new Match);
    Match *match = m_list.at(m_count);
    match->createMatchDescription();
    ++m_count;
    return match;
}

void Matches::clear()
{
    for (Match *match : std::as_const(m_list))
        match->description.clear();
    m_count = 0;
}
