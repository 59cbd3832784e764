#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

class RecordSet;
class Screen;

// The ten screening ratings of a sample as the database holds them, keyed
// by column ("SILT"), each trimmed, "" where none is stored.
using StoredRatings = QMap<QString, QString>;

// A stored rating another station changed since this one read it, which a
// save of this station's record would overwrite.
struct StoredChange {
    QString column;
    QString stored; // what the database holds now ("" none)
    QString mine;   // what the record's save would send ("" none)
};

// The three check states of a sample as the database holds them, keyed
// "STATUS_VISUAL", "STATUS_SPAT", "STATUS_IMAGE" ("0", "-1"; "" for null).
using StoredChecks = QMap<QString, QString>;

// A sample's row as a save finds it just before it goes out.
struct StoredRow {
    StoredRatings ratings;
    StoredChecks checks;
};

// What a save found: the row as read again just before the statement went
// out (empty when it was not read again) and the ratings whose stored value
// the technician kept.
struct FoundBeforeSave {
    StoredRow stored;
    QStringList keptStored;
};

// The ratings of the row a results query is on.
StoredRatings Stored_Ratings_Of(const RecordSet& rs);
// The check states of that row.
StoredChecks Stored_Checks_Of(const RecordSet& rs);
// The names of the three checks, in the order the save sends them.
QStringList Check_Columns();
// The ratings of a sample with nothing stored.
StoredRatings No_Stored_Ratings();

// Reads the sample's stored ratings and check states again, with a
// statement of its own (the query the opening reads with); a sample without
// a row has no ratings and no checks stored. A read that fails throws
// StationError.
StoredRow Read_Stored_Row(const Screen& record);

// Each check this record did not change takes the state stored now (another
// station's photograph stays done): the save sends it as it is stored.
void Take_Unchanged_Checks(Screen& record, const StoredChecks& now);

// The checks both this record and another station changed since the record
// read them, to different states: asked about like a rating (the change's
// column is the check's, "STATUS_IMAGE").
std::vector<StoredChange> Checks_Changed_Elsewhere(const Screen& record, const StoredChecks& now);

// The ratings whose stored value differs from what the record last knew of
// it (read at the opening, or sent by its last save) and from what the
// record would send now. Nothing when the record has never read its
// stored ratings.
std::vector<StoredChange> Changed_Elsewhere(const Screen& record, const StoredRatings& now);

// Takes the stored value of each change (a rating or a check) into the
// record, so its save keeps it.
void Keep_Stored(Screen& record, const std::vector<StoredChange>& changes);

// The ratings a save of the record sends, as the database will store them.
StoredRatings Ratings_To_Send(const Screen& record);
