#pragma once

#include <QString>
#include <QVariant>

// The laboratory's work instruction for a test group, opened in the
// browser named by the settings. Nothing happens when no document matches.
void Open_Work_Instruction(const QString& testGroup);

namespace WorkInstruction {
// The statement that finds the documents of a test group.
QString statement(const QString& testGroup);
// The document's address on the document web server (without the quotes a
// command line would put around it): server, "/DocsOnLine/",
// "/ISO9001-2000/LWI/", the trimmed DOC_ID, ".", the trimmed DOC_TYPE.
QString address(const QString& server, const QVariant& docId, const QVariant& docType);
} // namespace WorkInstruction
