/*
 * Turns the saves StationRecord::savesOf returns for a work order into a plain-text table. The
 * table has one header row, then one row per save in the order read. changedFields condenses each
 * save's field values into its last cell, naming kept values, changed values and, where it differs
 * from the saver, each value's maker. Every column but the last is padded to its widest cell, so
 * the columns line up.
 */
#include "work/save_history.h"

#include "work/station_record.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace {
// Only the first 12 characters of the pictures' digest are shown.
constexpr int kDigestShown = 12;

const QLatin1String kCheckPrefix("STATUS_");

// What the save changed: each rating and check whose sent value differs
// from the one stored just before (`SILT "LTMOD">"HEAVY"`, `IMAGE -1>0`),
// and each stored value of another station the technician kept.
QString changedFields(const StationRecord::Save& save)
{
    QStringList changed;
    const QString saver = QStringLiteral("%1 (%2)").arg(save.employeeName, save.employeeNumber);
    for (const StationRecord::FieldValues& f : save.fields) {
        // Checks are the fields named with the STATUS_ prefix. They print without it and unquoted,
        // so STATUS_IMAGE shows as `IMAGE -1>0`.
        const bool check = f.field.startsWith(kCheckPrefix);
        const QString name = check ? f.field.mid(kCheckPrefix.size()) : f.field;
        QString change;
        // A kept value is listed even when its stored and sent values match. A field that is
        // neither kept nor changed is skipped.
        if (f.origin == QLatin1String(StationRecord::kKept))
            change = QStringLiteral("%1 \"%2\" kept from another station").arg(name, f.sent);
        else if (f.stored != f.sent)
            change = (check ? QStringLiteral("%1 %2>%3") : QStringLiteral("%1 \"%2\">\"%3\"")).arg(name, f.stored, f.sent);
        else
            continue;
        // A value another technician gave (restored after their session
        // stopped) names its maker beside the one who saved it.
        if (!f.madeBy.isEmpty() && f.madeBy != saver)
            change += QStringLiteral(" by %1").arg(f.madeBy);
        changed << change;
    }
    // A save that changed nothing shows "(none)" rather than an empty cell.
    return changed.isEmpty() ? QStringLiteral("(none)") : changed.join(QStringLiteral(", "));
}
} // namespace

QString Save_History_Table(const QString& workOrder)
{
    const std::vector<StationRecord::Save> saves = StationRecord::savesOf(workOrder);
    // Without saves there is no header row either.
    if (saves.empty())
        return QString();
    std::vector<QStringList> rows{{QStringLiteral("when"), QStringLiteral("who"), QStringLiteral("station"),
                                   QStringLiteral("host"), QStringLiteral("lab id"), QStringLiteral("run"),
                                   QStringLiteral("status"), QStringLiteral("priority"), QStringLiteral("checks"),
                                   QStringLiteral("pictures"), QStringLiteral("changed (stored>sent)")}};
    for (const StationRecord::Save& s : saves)
        rows.push_back({s.when.toString(Qt::ISODate), QStringLiteral("%1 (%2)").arg(s.employeeName, s.employeeNumber),
                        s.station, s.host.isEmpty() ? QStringLiteral("-") : s.host, s.labId, QString::number(s.run), s.status, s.priority, s.checks,
                        s.referencePictures.left(kDigestShown), changedFields(s)});
    // Each row, header included, has the same 11 cells, so one width per header column covers
    // every row.
    std::vector<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], row[c].size());
    QString table;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (qsizetype c = 0; c < row.size(); ++c)
            cells << (c + 1 < row.size() ? row[c].leftJustified(widths[static_cast<std::size_t>(c)]) : row[c]);
        // Cells are separated by two blanks, and every row, the last included, ends in a newline.
        table += cells.join(QStringLiteral("  ")) + QLatin1Char('\n');
    }
    return table;
}
