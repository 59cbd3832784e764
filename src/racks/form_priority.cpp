/*
 * A frameless modal dialog for picking a sample priority over a background picture. Five clickable
 * labels carry the tags of kChoices. A click stores the chosen tag in strPriority and its two-line
 * text in strPriority_desc, sets bSelected, and hides the dialog. The exit label, and reject,
 * clear bSelected instead. Form_Unload saves the window position in two static fields in twips,
 * and Form_Load applies it, so a new dialog opens where the last one was left.
 */
#include "racks/form_priority.h"

#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/textrules.h"
#include "shell/shell_pictures.h"

// These static fields are shared by every instance and stay 0,0 until the first Form_Unload.
std::int16_t Form_Priority::intPriorityWin_Top = 0;
std::int16_t Form_Priority::intPriorityWin_Left = 0;

namespace {
struct Choice {
    const char* tag;
    const char* title;
    const char* subtitle;
};
constexpr std::array<Choice, 5> kChoices{{{"", "Default", "All Samples"},
                                           {"RUSH", "Rush", "All rush samples"},
                                           {"CRITICAL", "Critical", "Samples rated severe"},
                                           {"URGENT", "Urgent", "Old samples"},
                                           {"RETEST", "Retest", "QC related samples"}}};
} // namespace

QString Form_Priority::Priority_Description(const QString& word)
{
    // An unknown word falls back to the first entry, whose empty tag means Default.
    const Choice* found = &kChoices[0];
    for (const Choice& choice : kChoices)
        if (word == QLatin1String(choice.tag))
            found = &choice;
    // Example: "RUSH" gives "Rush\r\nAll rush samples".
    return QLatin1String(found->title) + QStringLiteral("\r\n") + QLatin1String(found->subtitle);
}

Form_Priority::Form_Priority()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Priority"));
    setModal(true);
    Image1 = new Picture(this, true);
    Image1->setObjectName(QStringLiteral("Image1"));
    placeTwips(Image1, 0, 0, kWidth, kHeight);
    for (int i = 0; i < 5; ++i) {
        lbl_opt[i] = new TransparentLabel(this);
        lbl_opt[i]->setObjectName(QStringLiteral("lbl_opt_%1").arg(i));
        // Label i carries the tag of kChoices[i], so lbl_opt_Click reads the tag straight from the
        // label.
        lbl_opt[i]->Tag = QLatin1String(kChoices[i].tag);
        placeTwips(lbl_opt[i], kChoiceLeft, kChoiceTops[i], kChoiceWidth, kChoiceHeight);
        // i is captured by value, so each label reports its own index.
        EventGuard::connect(lbl_opt[i], &TransparentLabel::clicked, this, "lbl_opt_Click",
                            [this, i] { lbl_opt_Click(static_cast<std::int16_t>(i)); });
    }
    lbl_Exit = new TransparentLabel(this);
    lbl_Exit->setObjectName(QStringLiteral("lbl_Exit"));
    placeTwips(lbl_Exit, 3720, 120, 615, 615);
    EventGuard::connect(lbl_Exit, &TransparentLabel::clicked, this, "lbl_exit_Click", [this] { lbl_exit_Click(); });
}

void Form_Priority::Form_Load()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    setFixedSize(metrics.toPixelsX(kWidth), metrics.toPixelsY(kHeight));
    // A single-line border around the picture.
    setStyleSheet(QStringLiteral("#Form_Priority { border: 1px solid black; }"));
    Image1->loadPicture(ShellPictures::path("priority.jpg"));
    // Lowering the picture below the labels lets clicks reach the labels.
    Image1->lower();
    // Only when no priority has been chosen yet is the description reset to Default; a kept choice
    // keeps its text.
    if (strPriority.isEmpty())
        strPriority_desc = Priority_Description(QString());
    move(metrics.toPixelsX(intPriorityWin_Left), metrics.toPixelsY(intPriorityWin_Top));
}

void Form_Priority::Form_Unload()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    // The position is kept in twips, so Form_Load converts it back with the display metrics.
    intPriorityWin_Left = TextRules::toInt16(metrics.toTwipsX(x()));
    intPriorityWin_Top = TextRules::toInt16(metrics.toTwipsY(y()));
}

void Form_Priority::lbl_opt_Click(std::int16_t Index)
{
    // An out-of-range index is ignored and leaves the current choice as it was.
    if (Index < 0 || Index >= static_cast<int>(lbl_opt.size()))
        return;
    bSelected = true;
    strPriority = lbl_opt[Index]->Tag;
    strPriority_desc = Priority_Description(strPriority);
    hide();
}

void Form_Priority::lbl_exit_Click()
{
    bSelected = false;
    hide();
}

void Form_Priority::reject()
{
    // Closing the dialog by reject goes through the same guarded handler as the exit label, under
    // the same name.
    EventGuard::run("lbl_exit_Click", [this] { lbl_exit_Click(); });
}
