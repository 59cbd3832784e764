/*
 * Runs the rack search dialog. Load_For stores the action in file-level statics that the
 * constructor takes and clears, so the action must be stored before the dialog is created.
 * Form_Load fills the list of outstanding racks from Rack::Get_Samples, then either sizes the
 * dialog for the user or, for PREV, NEXT or a single-rack FIND, arms Timer1 to choose a rack
 * without showing anything. A list choice, a GO whose work order another rack holds, EXIT and
 * Escape each set the output fields they concern and hide the dialog; the caller reads
 * strRackDesc, intRackIndex, strWo and bSampleFound afterwards. The list's record set stays open
 * from loading until a choice or unload closes it.
 */
#include "racks/form_search.h"

#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "racks/rack.h"
#include "shell/font_style.h"
#include "shell/session_globals.h"
#include "shell/shell_pictures.h"

#include <QKeyEvent>

namespace {
// Set by Load_For just before creation and emptied by the constructor, so a creation without
// Load_For starts with no search and an empty action, which Form_Load turns into FIND.
QString s_pendingAction;
bool s_pendingSearch = false;

// A rack id as the list keeps it: a 16-bit number when it is one.
QVariant rackIdData(const QVariant& id)
{
    // TextRules::toInt16 throws for an id that is not a 16-bit number; such an id is kept as the
    // database gave it, so the entry still carries it.
    try {
        return QVariant::fromValue<std::int16_t>(TextRules::toInt16(id));
    } catch (...) {
        return id;
    }
}
} // namespace

Form_Search& Form_Search::Load_For(const QString& action, bool search)
{
    s_pendingAction = action;
    s_pendingSearch = search;
    return Forms::get<Form_Search>();
}

Form_Search::Form_Search()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Search"));
    setModal(true);
    // Taken before anything reads strAction; clearing the statics keeps one Load_For from reaching
    // a later creation.
    strAction = s_pendingAction;
    bSearch = s_pendingSearch;
    s_pendingAction.clear();
    s_pendingSearch = false;

    Image1 = new Picture(this, true);
    Image1->setObjectName(QStringLiteral("Image1"));
    placeTwips(Image1, 0, 0, kWidth, kHeight);

    lst_os = new QListWidget(this);
    lst_os->setObjectName(QStringLiteral("lst_os"));
    lst_os->setFocusPolicy(Qt::NoFocus);
    placeTwips(lst_os, 360, 600, 4080, 3540);

    // The number is typed on the pad (or by the scanner through the dialog),
    // never edited in place.
    txt_wo = new TextBox(this);
    txt_wo->setObjectName(QStringLiteral("txt_wo"));
    txt_wo->setReadOnly(true);
    txt_wo->setFocusPolicy(Qt::NoFocus);
    placeTwips(txt_wo, 4880, 240, 4325, 735);

    const auto makeLabel = [this](const QString& name, double left, double top, double width, double height) {
        auto* label = new TransparentLabel(this);
        label->setObjectName(name);
        placeTwips(label, left, top, width, height);
        return label;
    };
    // Top-left corners in twips, indexed by digit, so lbl_no[d] types d; digit 0 sits alone on a
    // row below 1 to 9.
    static constexpr double kDigitPlaces[10][2] = {{6000, 4440}, {4920, 1320}, {6000, 1320}, {7080, 1320},
                                                   {4920, 2400}, {6000, 2400}, {7080, 2400}, {4920, 3360},
                                                   {6000, 3360}, {7080, 3360}};
    for (int d = 0; d < 10; ++d)
        lbl_no[d] = makeLabel(QStringLiteral("lbl_no_%1").arg(d), kDigitPlaces[d][0], kDigitPlaces[d][1], 945, 855);
    lbl_Go = makeLabel(QStringLiteral("lbl_Go"), 8160, 1320, 945, 855);
    lbl_Clear = makeLabel(QStringLiteral("lbl_Clear"), 8160, 2400, 945, 855);
    lbl_Refresh = makeLabel(QStringLiteral("lbl_Refresh"), 200, 4560, 1575, 855);
    lbl_getRack = makeLabel(QStringLiteral("lbl_getRack"), 1860, 4540, 1575, 855);
    lbl_exit = makeLabel(QStringLiteral("lbl_exit"), 3500, 4500, 1180, 900);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single-shot: Form_Load gives it the one-second delay of the automatic choice, and
    // Timer1_Timer stops it and sets the interval back to zero.
    Timer1->setSingleShot(true);
    Timer1->setInterval(0);

    // Each handler runs through EventGuard under its own name; reject and keyPressEvent use the
    // same names, so a key acts exactly as the touch it stands for.
    for (int d = 0; d < 10; ++d)
        EventGuard::connect(lbl_no[d], &TransparentLabel::clicked, this, "lbl_no_Click", [this, d] { lbl_no_Click(d); });
    EventGuard::connect(lbl_Go, &TransparentLabel::clicked, this, "lbl_Go_Click", [this] { lbl_Go_Click(); });
    EventGuard::connect(lbl_Clear, &TransparentLabel::clicked, this, "lbl_Clear_Click", [this] { lbl_Clear_Click(); });
    EventGuard::connect(lbl_Refresh, &TransparentLabel::clicked, this, "lbl_Refresh_Click", [this] { lbl_Refresh_Click(); });
    EventGuard::connect(lbl_getRack, &TransparentLabel::clicked, this, "lbl_getRack_Click", [this] { lbl_getRack_Click(); });
    EventGuard::connect(lbl_exit, &TransparentLabel::clicked, this, "lbl_exit_Click", [this] { lbl_exit_Click(); });
    EventGuard::connect(lst_os, &QListWidget::itemDoubleClicked, this, "lst_os_DblClick", [this] { lst_os_DblClick(); });
    EventGuard::connect(Timer1, &QTimer::timeout, this, "Timer1_Timer", [this] { Timer1_Timer(); });
}

void Form_Search::Form_Load()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    // 1. Nothing is seen until the dialog is sized.
    setFixedSize(0, 0);

    // 2. The answers start empty.
    if (strAction.isEmpty())
        strAction = QStringLiteral("FIND");
    // The outputs are reset on each load; an intRackIndex of -1 means no list row was chosen.
    strWo.clear();
    strRackDesc.clear();
    intRackIndex = -1;
    Items = 0;
    ItemCurrent = 0;

    // 3. Colours and fonts.
    setStyleSheet(QStringLiteral("#Form_Search { background: white; }"));
    QPalette listColours = lst_os->palette();
    listColours.setColor(QPalette::Base, clr_List_Back);
    lst_os->setPalette(listColours);
    Set_Font_Style(lst_os, QString(), QStringLiteral("Eurostile"), 22, true, clr_Gold);
    Set_Font_Style(txt_wo, QString(), QStringLiteral("Eurostile"), 26, true, clr_Black);
    Image1->loadPicture(ShellPictures::path("search.jpg"));
    // Lowered so the background stays behind the list, pad and buttons.
    Image1->lower();

    // 4. The outstanding racks.
    g_Racks_Found = Load_Rack_List(g_Test_Group);

    // 5. PREV and NEXT, and a FIND with one rack, choose by themselves.
    const bool automatic = g_Racks_Found
        && ((strAction == QLatin1String("FIND") && Items == 1) || strAction == QLatin1String("PREV")
            || strAction == QLatin1String("NEXT"));
    // Reaching here means the list was read, since Load_Rack_List throws when it cannot be; Items,
    // counted there, makes a FIND with exactly one rack choose it unseen.
    if (automatic) {
        m_automatic = true;
        // Shown modally but never put on the screen.
        setAttribute(Qt::WA_DontShowOnScreen, true);
        Timer1->setInterval(kAutomaticChoiceMs);
        Timer1->start();
        return;
    }
    // 6. Full size, in the middle of the display.
    setFixedSize(metrics.toPixelsX(kWidth), metrics.toPixelsY(kHeight));
    centreOver(this, nullptr);
}

void Form_Search::Form_Unload()
{
    // Stopping the timer keeps a pending automatic choice from running after unload.
    Timer1->stop();
    Close_List();
}

bool Form_Search::Load_Rack_List(const QString& testGroup)
{
    // The rows, the count and the previous record set are dropped before the query, so a refresh
    // that throws leaves an empty list with Items at 0.
    lst_os->clear();
    Items = 0;
    Close_List();
    m_list = g_Current_Rack->Get_Samples(TextRules::trimBlanks(testGroup), g_Priority_Filter);
    // A statement the database did not run (the connection broke) answers
    // no rows, which must not pass for "no rack outstanding".
    if (!m_list.isOpen())
        throw StationError(QStringLiteral("The list of racks could not be read from the laboratory database. Please try again."));
    while (!m_list.Eof()) {
        // The description is trimmed for display and Adjacent_Rack matches it against Rack_Desc;
        // the rack id rides along as the entry's data.
        auto* entry = new QListWidgetItem(TextRules::trimBlanks(m_list.Field(QStringLiteral("RACK_DESC")).toString()));
        entry->setData(Qt::UserRole, rackIdData(m_list.Field(QStringLiteral("RACK_ID"))));
        lst_os->addItem(entry);
        ++Items;
        m_list.MoveNext();
    }
    // A single rack is preselected, so GET RACK takes it without a touch on the list.
    if (lst_os->count() == 1)
        lst_os->setCurrentRow(0);
    return Items > 0;
}

void Form_Search::Close_List()
{
    m_list.Close();
}

QString Form_Search::Adjacent_Rack()
{
    // Moves only when the current description is listed and has a neighbour in the action's
    // direction: with rows A, B, C and B shown, NEXT gives C and intRackIndex 2, while NEXT from
    // C, or from an unlisted rack, gives back the current description and leaves intRackIndex as
    // it was.
    QString desc = g_Current_Rack->Rack_Desc;
    const QString current = desc;
    for (int row = 0; row < lst_os->count(); ++row) {
        if (lst_os->item(row)->text() != current)
            continue;
        if (strAction == QLatin1String("PREV") && row > 0) {
            desc = lst_os->item(row - 1)->text();
            intRackIndex = static_cast<std::int16_t>(row - 1);
        } else if (strAction == QLatin1String("NEXT") && row < lst_os->count() - 1) {
            desc = lst_os->item(row + 1)->text();
            intRackIndex = static_cast<std::int16_t>(row + 1);
        }
        break;
    }
    return desc;
}

void Form_Search::Timer1_Timer()
{
    Timer1->stop();
    Timer1->setInterval(0);
    // The first row is the default: it stays when results are flagged saved, or when Adjacent_Rack
    // returned the current description.
    lst_os->setCurrentRow(0);
    if (!g_Results_Saved) {
        const QString d = Adjacent_Rack();
        if (d != g_Current_Rack->Rack_Desc)
            lst_os->setCurrentRow(intRackIndex);
    }
    ItemCurrent = static_cast<std::int16_t>(lst_os->currentRow());
    // Ends through the double-click path, which records the row and hides the dialog.
    lst_os_DblClick();
}

void Form_Search::lst_os_DblClick()
{
    Close_List();
    const int row = lst_os->currentRow();
    QListWidgetItem* chosen = row >= 0 ? lst_os->item(row) : nullptr;
    // With no current row (an empty list) the outputs say nothing was chosen: -1 and an empty
    // description.
    intRackIndex = static_cast<std::int16_t>(chosen ? row : -1);
    strRackDesc = chosen ? chosen->text() : QString();
    ItemCurrent = static_cast<std::int16_t>(chosen ? row : -1);
    hide();
}

void Form_Search::lbl_getRack_Click()
{
    lst_os_DblClick();
}

void Form_Search::lbl_no_Click(std::int16_t Index)
{
    if (Index < 0 || Index > 9)
        return;
    // A scan after a search that stayed open would find the field full and
    // lose every digit: a searched number is replaced, never extended.
    if (m_numberSearched) {
        m_numberSearched = false;
        txt_wo->clear();
    }
    // At most kWoDigits digits are kept; further digits are dropped, not shifted in.
    if (txt_wo->text().size() < kWoDigits)
        txt_wo->setText(txt_wo->text() + QString::number(Index));
}

void Form_Search::lbl_Clear_Click()
{
    m_numberSearched = false;
    txt_wo->clear();
}

void Form_Search::lbl_Go_Click()
{
    if (txt_wo->text().isEmpty())
        return;
    // Left-padded with zeros and cut to the rightmost kWoDigits: typing 123 searches 00000123.
    const QString number = txt_wo->text().rightJustified(kWoDigits, QLatin1Char('0')).right(kWoDigits);
    txt_wo->setText(number);
    // Set before the lookup, so whether or not a rack is found, the next digit starts a fresh
    // number while the dialog stays open.
    m_numberSearched = true;
    // Rack_Holding throws when the database cannot be asked, which keeps that case apart from the
    // empty answer for a work order no rack holds.
    const QString d = g_Current_Rack->Rack_Holding(number, g_Test_Group);
    if (d.isEmpty()) {
        Dialogs::current().message(QStringLiteral("No rack holds work order %1.").arg(number),
                                   EventGuard::title(), this);
        return;
    }
    // A sample of the rack on the screen: nothing to go to.
    if (d == g_Current_Rack->Rack_Desc)
        return;
    // Only this path sets strWo and bSampleFound; intRackIndex stays -1, as the rack comes from
    // the work order rather than from a list row.
    strWo = number;
    bSampleFound = true;
    strRackDesc = d;
    Close_List();
    hide();
}

void Form_Search::lbl_Refresh_Click()
{
    // A failed read throws from Load_Rack_List after it has already emptied the list.
    g_Racks_Found = Load_Rack_List(g_Test_Group);
}

void Form_Search::lbl_exit_Click()
{
    // EXIT reports nothing chosen: an empty description and -1.
    Close_List();
    strRackDesc.clear();
    intRackIndex = -1;
    hide();
}

void Form_Search::reject()
{
    // Runs under lbl_exit_Click's name through EventGuard, as a touch on EXIT does, instead of
    // QDialog's own reject.
    EventGuard::run("lbl_exit_Click", [this] { lbl_exit_Click(); });
}

void Form_Search::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Qt's digit key codes are consecutive, so key minus Qt::Key_0 is the digit: Key_7 gives 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const auto digit = static_cast<std::int16_t>(key - Qt::Key_0);
        EventGuard::run("lbl_no_Click", [this, digit] { lbl_no_Click(digit); });
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EventGuard::run("lbl_Go_Click", [this] { lbl_Go_Click(); });
    } else if (key == Qt::Key_Escape) {
        reject();
    }
    // Every key is accepted and the base handler is never called, so QDialog's own handling of
    // Enter and Escape never runs as well.
    event->accept();
}
