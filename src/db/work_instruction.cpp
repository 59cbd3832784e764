/*
 * Finds a test group's work-instruction document and opens it in the configured browser. statement
 * builds the look-up query, and address joins the document server with the row's DOC_ID and
 * DOC_TYPE. Open_Work_Instruction runs the query, uses only the first row, and shows a message
 * when the browser does not start.
 */
#include "db/work_instruction.h"

#include "common/dialogs.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "common/textrules.h"
#include "db/gateway.h"

namespace WorkInstruction {

QString statement(const QString& testGroup)
{
    // charindex > 0 tests whether the escaped, trimmed group followed by ';' occurs anywhere in
    // Test_Group.
    return QStringLiteral("select * from sop.dbo.documents (nolock) where charindex('")
        + SqlLiteral::escaped(TextRules::trimBlanks(testGroup)) + QStringLiteral(";', Test_Group) > 0");
}

QString address(const QString& server, const QVariant& docId, const QVariant& docType)
{
    return server + QStringLiteral("/DocsOnLine/") + QStringLiteral("/ISO9001-2000/LWI/")
        + TextRules::trimBlanks(docId.toString()) + QStringLiteral(".") + TextRules::trimBlanks(docType.toString());
}

} // namespace WorkInstruction

void Open_Work_Instruction(const QString& testGroup)
{
    RecordSet documents = Get_Recordset(WorkInstruction::statement(testGroup), true, Gateway::Call::Read);
    // Eof is checked first because Field throws at Eof; a null DOC_TYPE ends the call quietly, as
    // no match does.
    if (!documents.Eof() && !documents.Field(QStringLiteral("DOC_TYPE")).isNull()) {
        const StationSettings& settings = Settings::current();
        const QString address = WorkInstruction::address(settings.documentServer, documents.Field(QStringLiteral("DOC_ID")),
                                                         documents.Field(QStringLiteral("DOC_TYPE")));
        // startDetached's false return is the only failure that is reported; the address is passed
        // as one argument.
        if (!Launcher::current().startDetached(settings.browser, {address}, Launcher::Window::Normal))
            Dialogs::current().message(QStringLiteral("The work instruction could not be opened: the browser %1 did not start.")
                                           .arg(settings.browser),
                                       QStringLiteral("Work instruction"));
    }
    documents.Close();
}
