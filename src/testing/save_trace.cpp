#include "testing/save_trace.h"

#include "common/clock.h"
#include "common/textrules.h"
#include "records/screen.h"
#include "records/station_record.h"
#include "shell/employee.h"
#include "shell/session_globals.h"
#include "testing/reference_pictures.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSaveTrace, "station.record")

SaveTrace::SaveTrace(const Screen& record) : m_stored(record.storedAsKnown) {}

void SaveTrace::accepted(const Screen& record, const Employee& employee, const QString& workOrder) const
{
    StationRecord::Save save;
    save.when = Clock::current().now();
    save.employeeName = employee.Full_name;
    save.employeeNumber = QString::number(employee.Emp_Num);
    save.station = employee.Station;
    save.labId = TextRules::trimBlanks(record.Lab_Id);
    save.workOrder = TextRules::trimBlanks(workOrder);
    save.run = record.Run_no;
    for (const QString& column : Screen::ratingColumns())
        save.fields.push_back({column, m_stored.value(column), record.rating(column)});
    save.checks = QStringLiteral("VISUAL=%1 SPAT=%2 IMAGE=%3")
                      .arg(record.status_Visual)
                      .arg(record.status_Spat)
                      .arg(record.status_Image);
    save.status = record.Status;
    save.priority = record.Priority;
    save.referencePictures = ReferencePictures::digest(g_Images_Dir);
    try {
        StationRecord::keep(save);
    } catch (const std::exception& failure) {
        qCCritical(lcSaveTrace).noquote() << "the save of sample" << save.labId << "is not in the station's record:"
                                          << failure.what();
    }
}
