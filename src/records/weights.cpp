/*
 * Holds and saves a sample's weight for the current test group. Weight_Assigned checks an entry
 * and keeps the number, and sqlForm turns it into the SQL literal the updates splice in.
 * Save_Weight updates the group's testgroup table and, for groups other than KF and TAN AUTO,
 * lab_tracking. It then sets Status and takes the value it sent as dflt_Weight.
 */
#include "records/weights.h"

#include "common/dialogs.h"
#include "common/textrules.h"
#include "db/gateway.h"
#include "db/sql_literal.h"
#include "shell/session_globals.h"

using TextRules::trimBlanks;

namespace {

const QString kNullForm = QStringLiteral(" null ");

} // namespace

Weights::Weights()
{
    SetValues();
    dflt_Weight = Weight;
}

bool Weights::Weight_Assigned(const QVariant& value)
{
    // A null value changes nothing and is refused. An empty text clears the weight and is
    // accepted.
    if (value.isNull())
        return false;
    const QString text = value.toString();
    if (text.isEmpty()) {
        Weight.clear();
        return true;
    }
    QString t = trimBlanks(text);
    if (!t.contains(QLatin1Char('g')) && !TextRules::isNumeric(t))
        return false;
    if (!TextRules::isNumeric(t))
        t = t.left(t.indexOf(QLatin1Char('g')));
    t = trimBlanks(t);
    if (!TextRules::isNumeric(t))
        return false;
    // Zero and negative values both reach the message and are refused.
    if (TextRules::toNumber(t) > 0) {
        Weight = t;
        return true;
    }
    Dialogs::current().message(QStringLiteral("A negative weight value is not a valid"), QStringLiteral("Weight"));
    return false;
}

QString Weights::sqlForm(const QString& weight)
{
    const QString trimmed = trimBlanks(weight);
    if (trimmed.isEmpty())
        return kNullForm;
    // The weight is trimmed, cut to five characters and quoted, so "12.345" gives " '12.34' ". An
    // empty weight gives the unquoted null instead.
    return QStringLiteral(" '") + SqlLiteral::escaped(trimmed.left(5)) + QStringLiteral("' ");
}

QString Weights::tableSuffix(const QString& testGroup)
{
    const QString group = testGroup.toUpper();
    if (group == QLatin1String("KF"))
        return QStringLiteral("kf");
    if (group == QLatin1String("TAN MAN"))
        return QStringLiteral("tanman");
    if (group == QLatin1String("TAN AUTO"))
        return QStringLiteral("tanauto");
    if (group == QLatin1String("TBN"))
        return QStringLiteral("tbn");
    if (group == QLatin1String("SPECGRAVITY"))
        return QStringLiteral("SpecGravity");
    return QString();
}

bool Weights::Save_Weight(const QVariant&)
{
    if (!isChanged())
        return false;
    const QString suffix = tableSuffix(g_Test_Group);
    // Whether a weight was entered or cleared, also after a failed save
    // has left the weight in the form this record made of it.
    const bool converted = m_madeSqlForm && Weight == *m_madeSqlForm;
    const bool entered = converted ? Weight != kNullForm : !Weight.isEmpty();
    // Converting only once matters, because a retry after a failed update would otherwise wrap the
    // already quoted literal again.
    if (!converted) {
        Weight = sqlForm(Weight);
        m_madeSqlForm = Weight;
    }
    // An unknown test group has no table suffix, so nothing is sent and the call returns false.
    if (suffix.isEmpty())
        return false;

    const QString labId = SqlLiteral::wholeNumber(trimBlanks(Lab_Id), QStringLiteral("lab_id"));
    const QString first = QStringLiteral("update lab.dbo.testgroup_") + trimBlanks(suffix) + QStringLiteral(" ")
        + QStringLiteral("set    weight = ") + Weight + QStringLiteral(" ") + QStringLiteral("where  lab_id = ")
        + labId + QStringLiteral(" ") + QStringLiteral("and    run_no = ") + QString::number(Run_no)
        + QStringLiteral(" ") + QStringLiteral("and    date_completed is null ");
    if (!Execute_Command(first, true))
        return false;

    const QString group = g_Test_Group.toUpper();
    if (group != QLatin1String("KF") && group != QLatin1String("TAN AUTO")) {
        const QString second = QStringLiteral("update lab.dbo.lab_tracking ") + QStringLiteral("set    weight = ")
            + Weight + QStringLiteral(" ") + QStringLiteral("where  lab_id = ") + labId + QStringLiteral(" ")
            + QStringLiteral("and    test_group = '") + SqlLiteral::escaped(trimBlanks(g_Test_Group))
            + QStringLiteral("' ") + QStringLiteral("and    status = 'READY'");
        if (!Execute_Command(second, true))
            return false;
    }
    // entered picks the status: a weight that was sent gives DONE and a cleared one gives READY.
    // dflt_Weight then takes the SQL form that was sent.
    Status = entered ? QStringLiteral("DONE") : QStringLiteral("READY");
    dflt_Weight = Weight;
    return true;
}
