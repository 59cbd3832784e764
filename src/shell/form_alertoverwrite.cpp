/*
 * Builds the three-answer question shown before a save would overwrite stored ratings: a
 * left-aligned message and three boxed labels for OVERWRITE, KEEP STORED and CANCEL.
 * Ask_Overwrite_Stored sets the message, presets the answer to kCancel, runs the dialog modally
 * and then reads intInput. Each answer label stores its code and unloads the form. Because reject
 * is empty and the answer is preset, a dialog ended any other way answers kCancel.
 */
#include "shell/form_alertoverwrite.h"

#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "shell/font_style.h"
#include "shell/session_globals.h"

Form_AlertOverwrite::Form_AlertOverwrite()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_AlertOverwrite"));
    setModal(true);
    // Each label gets its object name and twip position in one call, with the dialog as its
    // parent.
    const auto makeLabel = [this](const char* name, double left, double top, double width, double height) {
        auto* label = new TransparentLabel(this);
        label->setObjectName(QLatin1String(name));
        placeTwips(label, left, top, width, height);
        return label;
    };
    lbl_Message = makeLabel("lbl_Message", 360, 240, 7230, 3600);
    lbl_Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Message->setWordWrap(true);
    lbl_Overwrite = makeLabel("lbl_Overwrite", 240, 3990, 2400, 870);
    lbl_Keep = makeLabel("lbl_Keep", 2775, 3990, 2400, 870);
    lbl_Cancel = makeLabel("lbl_Cancel", 5310, 3990, 2400, 870);
    const std::pair<TransparentLabel*, const char*> captions[] = {
        {lbl_Overwrite, "OVERWRITE"}, {lbl_Keep, "KEEP STORED"}, {lbl_Cancel, "CANCEL"}};
    // All three answer boxes share one look: a centred caption and a plain 2-pixel frame.
    for (const auto& [label, caption] : captions) {
        label->setText(QLatin1String(caption));
        label->setAlignment(Qt::AlignCenter);
        // A box a finger can find, drawn by the label itself.
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(2);
    }
    // The station's alert panel colour; the question has no picture of its own.
    setStyleSheet(QStringLiteral("#Form_AlertOverwrite { background: rgb(0, 73, 127); }"));

    EventGuard::connect(lbl_Overwrite, &TransparentLabel::clicked, this, "lbl_Overwrite_Click",
                        [this] { lbl_Overwrite_Click(); });
    EventGuard::connect(lbl_Keep, &TransparentLabel::clicked, this, "lbl_Keep_Click", [this] { lbl_Keep_Click(); });
    EventGuard::connect(lbl_Cancel, &TransparentLabel::clicked, this, "lbl_Cancel_Click",
                        [this] { lbl_Cancel_Click(); });
}

void Form_AlertOverwrite::Form_Load()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    setFixedSize(metrics.toPixelsX(kWidth), metrics.toPixelsY(kHeight));
    // Fonts are set on load, not in the constructor: the message at 12 points, the answers at 14,
    // all bold white Arial.
    Set_Font_Style(lbl_Message, QString(), QStringLiteral("Arial"), 12, true, clr_White);
    for (TransparentLabel* label : {lbl_Overwrite, lbl_Keep, lbl_Cancel})
        Set_Font_Style(label, QString(), QStringLiteral("Arial"), 14, true, clr_White);
}

void Form_AlertOverwrite::setMessage(const QString& text)
{
    Message = text;
    // The text is shown as given: unlike the message dialog, blank lines are not removed and the
    // font is not shrunk to fit.
    lbl_Message->setText(text);
}

void Form_AlertOverwrite::answer(std::int16_t value)
{
    // The answer is stored before unloading, so the caller can read it once exec has returned.
    intInput = value;
    Forms::unload<Form_AlertOverwrite>();
}

void Form_AlertOverwrite::lbl_Overwrite_Click()
{
    answer(kOverwrite);
}

void Form_AlertOverwrite::lbl_Keep_Click()
{
    answer(kKeepStored);
}

void Form_AlertOverwrite::lbl_Cancel_Click()
{
    answer(kCancel);
}

std::int16_t Ask_Overwrite_Stored(const QString& message, QWidget* owner)
{
    Form_AlertOverwrite& question = Forms::get<Form_AlertOverwrite>();
    question.setMessage(message);
    // Preset so that a dialog ending without a label touch gives the caller kCancel, not an answer
    // left from an earlier question.
    question.intInput = Form_AlertOverwrite::kCancel;
    centreOver(&question, owner);
    Dialogs::current().exec(question);
    // The answer the last label touch stored, or the kCancel preset.
    return question.intInput;
}
