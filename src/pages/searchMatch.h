#pragma once

#include <QRegularExpression>
#include <QString>

// One criterion of the day search: a topic, an operation and a value, and what the search learnt
// about it (the text of the day tested last, the smallest and largest values seen).
class Match
{
public:
    virtual ~Match() = default;

    // Numbers: opCode 1 to 6 as bits less (1), greater (2) and equal (4); false for any other code.
    bool compare(int a, int b) const;
    // Texts: "==" (8) contains the pattern ignoring case, "*?" (9) the wildcard pattern matches
    // somewhere in text; false for any other code.
    bool compare(const QString &pattern, const QString &text) const;
    void updateMinMax(int value);
    // value as text for the match's kind of value; fallback for kinds without a text.
    QString valueToString(int value, const QString &fallback = QString()) const;
    // Stores the description (name, operation, value, units) and returns it.
    QString createMatchDescription();

    // A wildcard pattern (* any text, ? one character, \ takes the next one literally) as a
    // case-insensitive expression; every other character stands for itself.
    static QRegularExpression searchPatternToRegex(const QString &pattern);
    // ms as "h:mm:ss".
    static QString formatTime(int ms);
    // The bit rule of compare for any opCode, so that callers can keep a best value.
    static bool compareOp(int opCode, int a, int b);

    QString matchName;
    QString opCodeStr;
    QString valueStr;
    QString units;
    int topic = 0;
    int channelId = 0;
    int opCode = 0;
    int valueKind = 0;
    QString dayText;
    bool minMaxValid = false;
    int minValue = 0;
    int maxValue = 0;
    int compareValue = 0;
    int jumpTab = -1;
    QString description;
};

// The matches of one search. Records are reused after clear and deleted only with the container.
class Matches
{
public:
    Matches() = default;
    ~Matches();
    Matches(const Matches &) = delete;
    Matches &operator=(const Matches &) = delete;

    // The next record, appended when every existing one is in use.
    Match *newMatch();
    void clear();
    int count() const { return m_count; }
    Match *at(int index) const { return m_list.at(index); }
    // The current match until the first newMatch.
    Match *spare() { return &m_spare; }

private:
    int m_count = 0;
    Match m_spare;
    QList<Match *> m_list;
};
