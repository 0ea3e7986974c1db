#include "DormLib/import/zoneShift.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace zoneshift {

namespace {

constexpr qint64 kQuarterMs = 15 * 60 * 1000;
constexpr qint64 kFarthestMs = 26 * 3600 * 1000LL;
constexpr qint64 kSeasonsMs = 2 * 3600 * 1000LL;
constexpr qint64 kDayMs = 24 * 3600 * 1000LL;

// The shift with the most votes; of two alike, the one nearer to near.
qint64 mostVoted(const QMap<qint64, int> &votes, qint64 near)
{
    qint64 best = near;
    int most = 0;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        if (it.value() > most || (it.value() == most && std::abs(it.key() - near) < std::abs(best - near))) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

} // namespace

QList<qint64> nightShifts(const QList<Stored> &stored, const QList<Reading> &read, qint64 withinMs)
{
    QList<Reading> byStart = read;
    std::sort(byStart.begin(), byStart.end(), [](const Reading &a, const Reading &b) { return a.start < b.start; });
    QMap<QDate, QMap<qint64, int>> votesOfNight;
    QMap<qint64, int> votes;
    for (const Stored &s : stored) {
        if (!s.votes)
            continue;
        QSet<qint64> shifts;
        auto it = std::lower_bound(byStart.cbegin(), byStart.cend(), s.start - kFarthestMs - withinMs,
                                   [](const Reading &r, qint64 at) { return r.start < at; });
        for (; it != byStart.cend() && it->start <= s.start + kFarthestMs + withinMs; ++it) {
            if (s.length >= 0 && it->length >= 0 && s.length != it->length)
                continue;
            const qint64 off = it->start - s.start;
            const qint64 quarters = (off >= 0 ? (off + kQuarterMs / 2) : (off - kQuarterMs / 2)) / kQuarterMs * kQuarterMs;
            // Zones never lie whole days apart: a recording a day off is another night's.
            if (std::abs(off - quarters) <= withinMs && std::abs(quarters) <= kFarthestMs
                && (quarters == 0 || quarters % kDayMs != 0))
                shifts.insert(quarters);
        }
        for (const qint64 shift : std::as_const(shifts)) {
            ++votes[shift];
            ++votesOfNight[s.night][shift];
        }
    }
    QList<qint64> out(stored.size(), 0);
    if (votes.isEmpty())
        return out;
    // A recording of another night lies a whole day from the zones' difference, and fewer do.
    const qint64 principal = mostVoted(votes, 0);
    QMap<QDate, qint64> shiftOfNight;
    for (auto night = votesOfNight.cbegin(); night != votesOfNight.cend(); ++night) {
        QMap<qint64, int> near;
        for (auto it = night->cbegin(); it != night->cend(); ++it) {
            if (std::abs(it.key() - principal) <= kSeasonsMs)
                near.insert(it.key(), it.value());
        }
        if (!near.isEmpty())
            shiftOfNight.insert(night.key(), mostVoted(near, principal));
    }
    for (int i = 0; i < stored.size(); ++i) {
        const QDate date = stored.at(i).night;
        qint64 shift = principal;
        if (const auto own = shiftOfNight.constFind(date); own != shiftOfNight.cend()) {
            shift = own.value();
        } else if (!shiftOfNight.isEmpty()) {
            const auto after = shiftOfNight.lowerBound(date);
            if (after == shiftOfNight.cend())
                shift = std::prev(after).value();
            else if (after == shiftOfNight.cbegin())
                shift = after.value();
            else if (const auto before = std::prev(after); before.key().daysTo(date) <= date.daysTo(after.key()))
                shift = before.value();
            else
                shift = after.value();
        }
        out[i] = shift / 1000;
    }
    return out;
}

QList<bool> freeMoves(const QList<QPair<qint64, qint64>> &moves, QSet<qint64> taken)
{
    QList<bool> moving(moves.size(), true);
    const auto refuse = [&](qsizetype i) {
        moving[i] = false;
        taken.insert(moves.at(i).first);
    };
    // A refusal takes an id another may have wanted: again until none is refused.
    for (bool refused = true; refused;) {
        refused = false;
        for (qsizetype i = 0; i < moves.size(); ++i) {
            if (moving.at(i) && taken.contains(moves.at(i).second)) {
                refuse(i);
                refused = true;
            }
        }
        if (refused)
            continue;
        QSet<qint64> claimed;
        for (qsizetype i = 0; i < moves.size(); ++i) {
            if (!moving.at(i))
                continue;
            if (claimed.contains(moves.at(i).second)) {
                refuse(i);
                refused = true;
            } else {
                claimed.insert(moves.at(i).second);
            }
        }
    }
    return moving;
}

} // namespace zoneshift
