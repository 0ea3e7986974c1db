#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Writes a ResMed SD card into a folder from a short description: identification files,
// "STR.edf" with one record per day and the DATALOG nights. The files are laid out like those
// of an AirSense 10 card (header fields, signal labels, scales and record sizes).
//
//     resmedcard::Card card;
//     card.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30)), 8 * 60);
//     QVERIFY(resmedcard::write(dir.path(), card));
//
// Times are read in EDFInfo::timeZone, as the importer reads them.
namespace resmedcard {

// One respiratory event of an EVE file, its onset in seconds after the night's start.
struct Event
{
    QByteArray text;      // "Obstructive Apnea", "Hypopnea", "Central Apnea", "Arousal" ...
    double onset = 0;
    double duration = 10;
};

// One night of use: its DATALOG files (all named after the start second) and its mask pair in
// STR.edf. STR.edf lists ten pairs a day; the event count and duration of a day count every night.
struct Night
{
    QDateTime start;      // whole minutes keep the STR mask-on time equal to the start
    int minutes = 60;
    bool datalog = true;  // false: the night is only in STR.edf
    bool inStr = true;    // false: the night has DATALOG files but no STR mask pair
    bool brp = true, pld = true, sad = true, eve = true, csl = true;
    bool oximeter = true; // false: SAD holds -1 throughout, as the machine writes it without an oximeter
    // Another recording's samples: every wave of BRP, PLD and SAD starts this many samples on.
    int wavePhase = 0;
    // BRP, PLD and SAD hold their headers alone, record count -1: a recording the machine began
    // and stopped before its first record.
    bool unfilled = false;
    QList<Event> events;
    QList<QPair<double, double>> csr; // Cheyne-Stokes periods: start, end in seconds
    // Per-night STR values that replace the card's (settings, statistics, indices).
    QMap<QByteArray, double> strValues;

    // The noon-to-noon day the night belongs to.
    QDate day() const;
    // Name prefix "yyyyMMdd_HHmmss" of its files.
    QString stamp() const;
};

struct Card
{
    QString serial = QStringLiteral("23192876543");
    QString productName = QStringLiteral("AirSense_10_AutoSet"); // with "_" as written in .tgt
    QString productCode = QStringLiteral("37028");
    bool json = false;            // "Identification.json" instead of "Identification.tgt"
    bool strGzip = false;         // "STR.edf.gz" instead of "STR.edf"
    bool datalogGzip = false;     // DATALOG files as ".edf.gz"
    bool s9Labels = false;        // "Mask On", "Mask Off", "Mask Events", "Mask Dur", "Leak Med" ...
    QString strSerial;            // SRN in STR.edf when it must differ from serial
    QDate strFirstDay;            // invalid: the first night's day
    int strExtraDays = 1;         // unused records after the last night (as a card has)
    // STR values written on every day of use (label -> physical value); the defaults are an
    // APAP day of an AirSense 10 AutoSet. Days without use hold -1 everywhere.
    QMap<QByteArray, double> strValues = defaultStrValues();
    QList<Night> nights;

    // Adds a night (STR mask pair and DATALOG files) and returns it for more details.
    Night &addNight(const QDateTime &start, int minutes);

    static QMap<QByteArray, double> defaultStrValues();
};

// Writes the whole card into root (created when missing); false when a file could not be written.
bool write(const QString &root, const Card &card);

// The pieces, for tests that build a damaged card by hand.
bool writeIdentification(const QString &root, const Card &card);
bool writeStr(const QString &root, const Card &card);
// Writes one night's files (those its flags ask for); paths, when given, gets the written files.
bool writeNight(const QString &root, const Card &card, const Night &night, QStringList *paths = nullptr);

// The path a DATALOG file of the night gets ("DATALOG/yyyyMMdd/<stamp>_<KIND>.edf[.gz]").
QString datalogPath(const QString &root, const Card &card, const Night &night, const QByteArray &kind);

// The EDF header's recording field for a serial.
QByteArray recordingField(const QDate &date, const QString &serial);

// Sample counts of a night's files, for tests that check the waveforms.
int brpSamples(const Night &night);   // per signal, 25 Hz
int pldSamples(const Night &night);   // per signal, 0.5 Hz
int sadSamples(const Night &night);   // per signal, 1 Hz

} // namespace resmedcard
