/*
 * Builds the laboratory database calls for racks and turns their answers into rack state.
 * StationWordRules picks, from the employee's station word, the extra parameters added to the rack
 * and rack-list statements and the kind of test record each loaded place gets; currentRules
 * derives it again for every statement, so a station change takes effect on the next call.
 * Rack_Load reads a rack's rows into Pos, one RackPositions per place, padding gaps and the end
 * with empty places, and takes the holder fields and Rack_Date from the answer. Rack_Status_Update
 * asks to GET or PUT the loaded rack by its Rack_id and records who holds it; the other calls read
 * lists and lookups.
 */
#include "racks/rack.h"

#include "common/clock.h"
#include "common/settings.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "db/gateway.h"
#include "db/sql_literal.h"
#include "records/prt_count.h"
#include "records/screen.h"
#include "records/weights.h"
#include "shell/employee.h"
#include "shell/session_globals.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRack, "station.rack")

using TextRules::trimBlanks;

StationWordRules StationWordRules::forWord(const QString& station)
{
    // A word not listed keeps the default rules; SCALE alone adds to all three statements, and
    // each fragment starts with a comma as it follows the last parameter.
    StationWordRules rules;
    if (station == QLatin1String("SCALE")) {
        rules.rackLoadExtra = QStringLiteral(", @weight_required = 1, @showWeighed = 0 ");
        rules.getSamplesExtra = QStringLiteral(", @weight_required = 1, @isWeighed = 0 ");
        rules.priorityInsert = QStringLiteral(", 1, 0 ");
        rules.record = Record::Weights;
    } else if (station == QLatin1String("WEIGH")) {
        rules.record = Record::Weights;
    } else if (station == QLatin1String("SPAT")) {
        rules.getSamplesExtra = QStringLiteral(", @spat = -1, @visual = null ");
        rules.record = Record::Screen;
    } else if (station == QLatin1String("VISUAL")) {
        rules.getSamplesExtra = QStringLiteral(", @spat = null, @visual = -1 ");
        rules.record = Record::Screen;
    } else if (station == QLatin1String("SCREEN") || station == QLatin1String("SCREENING")) {
        rules.record = Record::Screen;
    } else if (station == QLatin1String("PC") || station == QLatin1String("PARTICLE COUNT")) {
        rules.record = Record::PrtCount;
    }
    return rules;
}

std::shared_ptr<TestRecord> StationWordRules::createRecord() const
{
    // Record::None yields no record, and Rack_Set then leaves the place's Rec null.
    switch (record) {
    case Record::Screen: return std::make_shared<Screen>();
    case Record::Weights: return std::make_shared<Weights>();
    case Record::PrtCount: return std::make_shared<PrtCount>();
    case Record::None: break;
    }
    return nullptr;
}

namespace {

StationWordRules currentRules()
{
    return StationWordRules::forWord(g_Current_Employee->Station);
}

// A rack row with a null where a value is needed: the row cannot be used,
// but the rest of the rack can.
class NullColumn : public StationError {
public:
    using StationError::StationError;
};

// A column that must hold a value; a null makes the row unusable.
QVariant required(const RecordSet& rs, const char* column)
{
    // A null throws NullColumn rather than a plain StationError, so Rack_Load skips the row even
    // when it is the first, where any other error fails the whole load.
    QVariant value = rs.Field(QLatin1String(column));
    if (value.isNull())
        throw NullColumn(QStringLiteral("The rack row has no %1.").arg(QLatin1String(column)));
    return value;
}

// A receipt time as the database gives it (a date-time or its text);
// an invalid value for anything else.
QDateTime receiptTime(const QVariant& value)
{
    // A null means no receipt time, and Rack_Load then leaves the row out of Rack_Date.
    if (value.isNull())
        return QDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    // Text is tried as ISO with milliseconds, then in the two space-separated forms; text matching
    // none gives an invalid time.
    const QString text = trimBlanks(value.toString());
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!when.isValid())
        when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return when;
}

bool isZero(const QVariant& value)
{
    // A non-numeric value is never zero, so only a numeric ERROR of 0 grants an acquisition.
    return TextRules::isNumeric(value) && TextRules::toNumber(value) == 0;
}

} // namespace

Rack::Rack()
{
    Lab_Code = QStringLiteral("KORVID");
    // The login screen's load has normally set the connection string; a
    // rack created before that takes the station's own.
    if (g_Conn_String.isEmpty()) {
        const StationSettings& settings = Settings::current();
        g_Conn_String = ConnectionString::build(settings.dataSource, settings.user, settings.password);
    }
    // Starts with no identifier, no description and no places.
    Initialize_pos();
}

bool Rack::isRackLoggedOut(bool) const
{
    // The argument is ignored and the answer is always true.
    return true;
}

void Rack::Initialize_pos()
{
    Rack_id.clear();
    Rack_Desc.clear();
    Pos_Release();
}

void Rack::Pos_Release()
{
    Pos.clear();
}

QString Rack::rackLoadStatement(const QString& sId, const QString& sTestGroup) const
{
    // The rack description is escaped but not trimmed, while the test group is trimmed; the
    // station's extra parameters go last.
    return QStringLiteral("exec labrack.dbo.outstanding_rackTests ") + QStringLiteral("@rack_desc = '")
        + SqlLiteral::escaped(sId) + QStringLiteral("', ") + QStringLiteral("@test_group = '")
        + SqlLiteral::escaped(trimBlanks(sTestGroup)) + QStringLiteral("'") + currentRules().rackLoadExtra;
}

void Rack::Rack_Set(const RecordSet* rRS, std::int16_t vPosition)
{
    // These defaults describe an empty place: no status, run 0, lab id "0" and a record marked
    // empty.
    QString s, r, w, c, k, t;
    QString l = QStringLiteral("0");
    std::int16_t n = 0;
    bool f = false;
    bool e = true;
    if (rRS) {
        // Read and convert the whole row first, so a bad row adds nothing.
        const RecordSet& rs = *rRS;
        // DESIRED_WEIGHT alone may be null, giving an empty target weight; every other column goes
        // through required.
        const QVariant weight = rs.Field(QStringLiteral("DESIRED_WEIGHT"));
        if (!weight.isNull())
            t = trimBlanks(weight.toString());
        s = trimBlanks(required(rs, "STATUS").toString());
        r = trimBlanks(required(rs, "PRIORITY").toString());
        n = TextRules::toInt16(required(rs, "RUN_NO"));
        w = required(rs, "WORK_ORDER_NO").toString();
        l = required(rs, "LAB_ID").toString();
        c = required(rs, "LAB_CODE").toString();
        k = trimBlanks(required(rs, "COMPONENT_CODE").toString());
        f = TextRules::toInt16(required(rs, "DOPICTURE")) == 1;
        e = false;
    }
    // A PENDING place is shown and kept as DONE; Init_Status is copied after this, so it holds
    // DONE too.
    if (s == QLatin1String("PENDING"))
        s = QStringLiteral("DONE");

    auto p = std::make_shared<RackPositions>();
    p->Pos = vPosition;
    p->Status = s;
    p->Init_Status = p->Status;
    p->Run_no = n;
    p->Priority = r;
    // Only places with a status are active, so the padding places built without a row are
    // inactive.
    p->Active = !s.isEmpty();
    p->Sample_Desc = w;
    p->Lab_Id = l;
    p->Component_Code = k;
    p->doPicture = f;
    p->TargetWeight = t;
    p->Rec = currentRules().createRecord();
    // A station word without a record kind leaves Rec null and none of this is set.
    if (p->Rec) {
        p->Rec->Lab_Id = l;
        p->Rec->Lab_Code = c;
        p->Rec->Run_no = n;
        p->Rec->Priority = r;
        p->Rec->Status = s;
        p->Rec->isEmpty = e;
        // The record's location takes Rack_Desc as it stands when the row is read and the trimmed
        // work order, while Sample_Desc keeps the work order untrimmed.
        p->Rec->where = {Rack_Desc, vPosition, trimBlanks(w)};
    }
    Pos.push_back(std::move(p));
}

void Rack::Rack_Load(const QString& sId, const QString& sTestGroup)
{
    Pos_Release();
    std::int16_t i = 0;
    // d starts at the current time and ends as the earliest valid receipt time before it, which
    // becomes Rack_Date.
    QDateTime d = Clock::current().now();
    RecordSet rs;

    const auto clearHolder = [&] {
        Rack_Status.clear();
        // An empty-text holder, not a null value, marks that nobody holds the rack.
        Curr_User = QVariant(QStringLiteral(""));
        Curr_Station.clear();
        Rack_id.clear();
    };
    const auto fillEmptyPlaces = [&] {
        while (Pos.size() < static_cast<std::size_t>(kPlaces))
            Rack_Set(nullptr, i++);
    };
    // A load that cannot be read up to the end of its first row (also one
    // whose connection cannot be opened) fails and the caller hears of it.
    // The rack is then left as after a load that found nothing (20 empty
    // places, no identifier), so nothing acquires or draws a rack that was
    // never read, nor reads a place that is not there.
    const auto failLoad = [&] {
        // Everything read so far is discarded and the record set closed before the empty places
        // are rebuilt from place 0.
        rs.Close();
        clearHolder();
        Pos_Release();
        i = 0;
        fillEmptyPlaces();
        Rack_Date = d;
    };

    try {
        rs = Get_Recordset(rackLoadStatement(sId, sTestGroup), true, Gateway::Call::Read);
    } catch (const StationError&) {
        failLoad();
        throw;
    }
    // A statement the database did not run (the connection broke) answers
    // no rows, which must not pass for a rack without samples.
    if (!rs.isOpen()) {
        failLoad();
        throw StationError(QStringLiteral("Rack %1 could not be read from the laboratory database. Please try again.")
                               .arg(trimBlanks(sId)));
    }
    // Cleared even for a rack with no rows, so no holder data of the previous rack survives.
    clearHolder();

    if (!rs.Eof()) {
        try {
            // A rack without an identifier is shown but cannot be acquired.
            const QVariant id = rs.Field(QStringLiteral("RACK_ID"));
            if (!id.isNull())
                Rack_id = id.toString();
            const QVariant status = rs.Field(QStringLiteral("CURRENT_RACK_STATUS"));
            if (!status.isNull())
                Rack_Status = status.toString();
            const QVariant user = rs.Field(QStringLiteral("CURR_USER"));
            if (!user.isNull())
                Curr_User = user;
            const QVariant station = rs.Field(QStringLiteral("CURR_STATION"));
            if (!station.isNull())
                Curr_Station = station.toString();
        } catch (const StationError&) {
            failLoad();
            throw;
        }
    }

    bool firstRow = true;
    while (!rs.Eof()) {
        try {
            // POSITION counts from 1 and p from 0; places between the last one filled and p are
            // padded empty first. With places 0 and 1 filled and POSITION 5, p is 4, places 2 and
            // 3 are added empty and the row lands at 4.
            const std::int16_t p = TextRules::toInt16(TextRules::toNumber(required(rs, "POSITION")) - 1);
            for (int place = static_cast<int>(Pos.size()) + 1; place <= p; ++place)
                Rack_Set(nullptr, i++);
            // i always equals Pos.size(), since each padding and each completed Rack_Set adds
            // exactly one place; a row whose POSITION is not beyond the places already held goes
            // to the next free place.
            Rack_Set(&rs, i);
            ++i;
            const QDateTime received = receiptTime(rs.Field(QStringLiteral("RECEIVED_DATETIME")));
            // Only rows that became places count toward the earliest receipt time.
            if (received.isValid() && d > received)
                d = received;
        } catch (const NullColumn& error) {
            // One unusable row is left out; its place stays empty.
            qCWarning(lcRack).noquote() << "rack row skipped:" << error.message();
        } catch (const StationError& error) {
            // A non-null error on the first row fails the whole load, as a failure to read the
            // holder fields does.
            if (firstRow) {
                failLoad();
                throw;
            }
            // Later on, one unusable row is left out; its place stays empty.
            qCWarning(lcRack).noquote() << "rack row skipped:" << error.message();
        }
        // Cleared even after a skipped NullColumn row, so only the very first row can fail the
        // load.
        firstRow = false;
        try {
            rs.MoveNext();
        } catch (const StationError& error) {
            // The answer broke off: keep what was read.
            qCWarning(lcRack).noquote() << "rack load ended early:" << error.message();
            break;
        }
    }
    // Pads to kPlaces when fewer were read; a rack with more rows keeps them all.
    fillEmptyPlaces();
    rs.Close();
    Rack_Date = d;
}

QString Rack::statusUpdateStatement(const QString& sAction) const
{
    Employee& employee = *g_Current_Employee;
    // SqlLiteral::wholeNumber renders Rack_id as a number, naming @rack_id for its error; any
    // action other than GET is sent as PUT.
    return QStringLiteral("exec labrack.dbo.rack_acquisition_upd @rack_id = ")
        + SqlLiteral::wholeNumber(Rack_id, QStringLiteral("@rack_id")) + QStringLiteral(", ")
        + QStringLiteral("@emp_num = ") + QString::number(employee.Emp_Num) + QStringLiteral(", ")
        + QStringLiteral("@station = '") + SqlLiteral::escaped(trimBlanks(employee.Station))
        + QStringLiteral("', ")
        + (sAction == QLatin1String("GET") ? QStringLiteral("@action = 'GET'") : QStringLiteral("@action = 'PUT'"));
}

bool Rack::Rack_Status_Update(const QString& sAction)
{
    if (sAction != QLatin1String("PUT") && sAction != QLatin1String("GET"))
        return false;
    // A rack that was never loaded (or failed to load) has no identifier:
    // there is nothing to ask for.
    if (trimBlanks(Rack_id).isEmpty())
        return false;
    RecordSet rs = Get_Recordset(statusUpdateStatement(sAction), true);
    // An answer without a row counts as refused and leaves the holder fields as they were.
    if (rs.Eof())
        return false;
    const QVariant error = rs.Field(QStringLiteral("ERROR"));
    const QVariant user = rs.Field(QStringLiteral("CURR_USER"));
    const QVariant station = rs.Field(QStringLiteral("CURR_STATION"));
    const QVariant message = rs.Field(QStringLiteral("MESSAGE"));
    // All four columns are read before the set is closed.
    rs.Close();

    // The previous holder is cleared first, so a refusal that names nobody leaves no holder
    // recorded.
    Curr_User = QVariant(QStringLiteral(""));
    Curr_Station.clear();
    Rack_Status.clear();
    bool granted = false;
    // Only a non-null numeric ERROR of 0 grants, and then the holder becomes this employee and
    // station, not whatever the row reports.
    if (!error.isNull() && isZero(error)) {
        const Employee& employee = *g_Current_Employee;
        Curr_User = QVariant::fromValue<std::int16_t>(employee.Emp_Num);
        Curr_Station = trimBlanks(employee.Station);
        granted = true;
    } else {
        if (!user.isNull())
            Curr_User = user;
        if (!station.isNull())
            Curr_Station = trimBlanks(station.toString());
    }
    // MESSAGE becomes Rack_Status whether or not the request was granted.
    if (!message.isNull())
        Rack_Status = message.toString();
    return granted;
}

QString Rack::getSamplesStatement(const QString& sTestGroup, const QString& sPriority) const
{
    // An empty test group leaves the parameter out and an empty priority sends null; the test
    // group is escaped but not trimmed here.
    const QString group = sTestGroup.isEmpty()
        ? QString()
        : QStringLiteral(", @test_group = '") + SqlLiteral::escaped(sTestGroup) + QStringLiteral("' ");
    const QString priority = sPriority.isEmpty()
        ? QStringLiteral(", @priority = null")
        : QStringLiteral(", @priority = '") + SqlLiteral::escaped(trimBlanks(sPriority)) + QStringLiteral("'");
    return QStringLiteral("labrack.dbo.outstanding_racks ") + QStringLiteral(" @lab_code = '")
        + SqlLiteral::escaped(trimBlanks(g_Current_Employee->Lab_Code)) + QStringLiteral("' ") + group + priority
        + currentRules().getSamplesExtra;
}

RecordSet Rack::Get_Samples(const QString& sTestGroup, const QString& sPriority)
{
    return Get_Recordset(getSamplesStatement(sTestGroup, sPriority), true, Gateway::Call::Read);
}

QString Rack::rackPriorityStatement(const QString& sLabCode, const QString& sTestGroup) const
{
    const QString group = sTestGroup.isEmpty()
        ? QStringLiteral(", null")
        : QStringLiteral(", '") + SqlLiteral::escaped(sTestGroup) + QStringLiteral("' ");
    // Arguments are positional: lab code, test group or null, two zeros, the station's insert
    // (only SCALE has one), and a last zero.
    return QStringLiteral("labrack.dbo.get_rack_priority ") + QStringLiteral("'")
        + SqlLiteral::escaped(trimBlanks(sLabCode)) + QStringLiteral("' ") + group + QStringLiteral(", 0")
        + QStringLiteral(", 0") + currentRules().priorityInsert + QStringLiteral(", 0");
}

RecordSet Rack::Get_Rack_Priority(const QString& sLabCode, const QString& sTestGroup)
{
    return Get_Recordset(rackPriorityStatement(sLabCode, sTestGroup), true, Gateway::Call::Read);
}

QString Rack::sampleFoundStatement(const QVariant& Lab_Number, const QVariant& Test_Group) const
{
    return QStringLiteral("exec labrack.dbo.Get_RackSample  ") + QStringLiteral("@lab_number = '")
        + SqlLiteral::escaped(trimBlanks(Lab_Number.toString())) + QStringLiteral("', ")
        + QStringLiteral("@lab_code = '") + SqlLiteral::escaped(trimBlanks(Lab_Code)) + QStringLiteral("', ")
        + QStringLiteral("@lab_id = null, ") + QStringLiteral("@test_group = '")
        + SqlLiteral::escaped(trimBlanks(Test_Group.toString())) + QStringLiteral("', ")
        + QStringLiteral("@weight_required = 0, ") + QStringLiteral("@showWeighed = 0, ")
        + QStringLiteral("@status = 'READY', ") + QStringLiteral("@test = 'n' ");
}

QString Rack::Rack_Holding(const QVariant& Lab_Number, const QVariant& Test_Group)
{
    RecordSet rs = Get_Recordset(sampleFoundStatement(Lab_Number, Test_Group), true, Gateway::Call::Read);
    // The openness check keeps a broken connection from passing for a work order that no rack
    // holds.
    if (!rs.isOpen())
        throw StationError(QStringLiteral("The laboratory database could not be asked which rack holds work order %1. "
                                          "Please try again.")
                               .arg(trimBlanks(Lab_Number.toString())));
    QString holding;
    if (!rs.Eof()) {
        // A row that names no rack names no rack to load.
        const QVariant desc = rs.Field(QStringLiteral("RACK_DESC"));
        if (!desc.isNull())
            holding = trimBlanks(desc.toString());
    }
    rs.Close();
    return holding;
}

QString Rack::Sample_Found(const QVariant& Lab_Number, const QVariant& Test_Group)
{
    const QString holding = Rack_Holding(Lab_Number, Test_Group);
    // A work order no rack holds answers with the rack already loaded.
    return holding.isEmpty() ? Rack_Desc : holding;
}

QString Rack::outstandingTestsStatement(bool isWeighed) const
{
    // Lab_Code is the value the constructor fixed, and the function's second argument is always
    // null.
    QString sql = QStringLiteral("select * from labrack.dbo.TBL_TestGroup_Count('")
        + SqlLiteral::escaped(trimBlanks(Lab_Code)) + QStringLiteral("',null) ");
    // isWeighed keeps only the rows whose isWeighed column is 1.
    if (isWeighed)
        sql += QStringLiteral("where isWeighed = 1 ");
    return sql;
}

RecordSet Rack::Rack_Outstanding_Tests(bool isWeighed)
{
    return Get_Recordset(outstandingTestsStatement(isWeighed), true, Gateway::Call::Read);
}
