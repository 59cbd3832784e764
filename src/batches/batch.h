#pragma once

#include "db/record_set.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

// One sample of an instrument batch.
class Samples {
public:
    QVariant Batch_Id;
    std::int16_t Position = 0;
    QVariant Sample_ID;   // null or "" when the position holds no sample
    QString Sample_Type;
    QVariant Weight;      // null when not weighed
    QVariant Emp_Num;     // null when the sample has no weight
};

// A batch of samples prepared for a laboratory instrument ("KF" and
// "TAN Auto"), with the statements that read and write batches. Result rows
// that report an error show their MESSAGE; a failed statement throws
// StationError where its rows are read (Del_Sample_Position, which only
// asks for columns, answers false). A batch id or position that is written
// bare must be a whole number; anything else throws StationError before a
// statement is sent. (No constructor is declared: the batch name member carries
// the class's own name.)
class Batch {
public:
    QVariant Batch_Id;
    QString Batch;
    bool is_RackFull = false;
    std::vector<Samples> sample; // sample[n] is item n + 1
    QString Instrument_Id;
    QString Lab_Code;
    QString Test_Group;
    QString Export_Dir;
    std::int16_t Sample_Count = 0;
    QVariant Date_Created;
    QVariant Date_Completed;
    QVariant Date_Updated;

    RecordSet get_active_batch(const QString& testGroup);
    RecordSet Get_Available_Racks(const QString& instrumentId, const QString& testGroup);
    // The batch's samples; also reloads `sample` when the answer has rows.
    RecordSet Get_Batch_Samples(const QVariant& batchId, const QString& instrumentId, const QString& labCode,
                                const QString& testGroup);
    void Add_New_Batch_Sample(const QVariant& batchId, const QVariant& position, const QVariant& sampleId,
                              const QVariant& sampleType, const QVariant& weight, const QVariant& empNum);
    bool Del_Sample_Position(const QVariant& batchId, const QVariant& position);
    bool Set_Batch_Closed(const QVariant& batchId, const QVariant& fileName);
    bool Save_Batch(const QVariant& batchId, const QVariant& batchName, const QVariant& instrumentId,
                    const QString& testGroup);

    // The statement texts.
    static QString activeBatchStatement(const QString& testGroup);
    static QString availableRacksStatement(const QString& instrumentId, const QString& testGroup);
    static QString batchSamplesStatement(const QVariant& batchId, const QString& instrumentId,
                                         const QString& labCode, const QString& testGroup);
    static QString deleteSampleStatement(const QVariant& batchId, const QVariant& position);
    static QString closeBatchStatement(const QVariant& batchId, const QString& fileName);
    // The batch id as written: its trimmed text when numeric, else null. A
    // number that is not whole throws StationError.
    static QString batchIdText(const QVariant& batchId);
};

// An instrument's on/off state; its two operations do nothing yet.
class Instrument {
public:
    QString Status;
    bool is_On = false;
    bool Set_DeviceStatus() { return false; }
    bool Reset() { return false; }
};
