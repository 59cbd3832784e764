#pragma once

#include "records/test_record.h"

#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>

// The particle count test of one rack position: importing a result,
// inserting a repeat and recording a test action for a sample. A failed
// statement throws StationError; an answer without a row gives false. The
// test action's employee number must be a whole number: anything else
// (null too) throws StationError before anything is sent.
class PrtCount : public TestRecord {
public:
    bool saveOk = false;

    bool Redo_Sample(const QString& labNumber, const QString& technician);
    // counts: @pc2m, @pc5m, @pc15m, @pc25m, @pc50m, @pc100m, @pc200m.
    void Save_Results(const QString& labNumber, std::int16_t empNum, const QVariant& sampleVolume,
                      const std::array<QVariant, 7>& counts, const QString& unused = QString());
    bool Remove_Sample(const QString& labNumber, const QString& testAction, const QVariant& empNum);

    QString redoStatement(const QString& labNumber, const QString& technician) const;
    QString resultsStatement(const QString& labNumber, std::int16_t empNum, const QVariant& sampleVolume,
                             const std::array<QVariant, 7>& counts) const;
    QString removeStatement(const QString& labNumber, const QString& testAction, const QVariant& empNum) const;
};
