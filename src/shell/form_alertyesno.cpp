/*
 * Builds a frameless modal question box whose four touch labels and Alt key shortcuts all end in
 * answer(), which stores kYes, kNo or kCancel in intInput and unloads the form. Ask_Save_Results
 * fetches the form through Forms, centres it over the owner, runs it through Dialogs and returns
 * intInput once exec comes back. Form_Load sizes the box from its twips design size and, when the
 * picture is missing, paints a plain background and captions the labels so the boxes stay visible.
 */
#include "shell/form_alertyesno.h"

#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "shell/shell_pictures.h"

#include <QKeyEvent>

Form_AlertYesNo::Form_AlertYesNo()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_AlertYesNo"));
    setModal(true);
    Image1 = new Picture(this, true);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The picture spans the whole dialog; Form_Load lowers it beneath the labels so they stay on
    // top and take the touches.
    placeTwips(Image1, 0, 0, kWidth, kHeight);

    // All four touch areas are placed in design twips through this helper and differ only in name
    // and rectangle.
    const auto makeLabel = [this](const char* name, double left, double top, double width, double height) {
        auto* label = new TransparentLabel(this);
        label->setObjectName(QLatin1String(name));
        placeTwips(label, left, top, width, height);
        return label;
    };
    lbl_Yes = makeLabel("lbl_Yes", 840, 2120, 2200, 870);
    lbl_No = makeLabel("lbl_No", 3200, 2120, 2205, 870);
    lbl_Cancel = makeLabel("lbl_Cancel", 5560, 2120, 2205, 870);
    lbl_Exit = makeLabel("lbl_Exit", 7080, 120, 735, 615);

    EventGuard::connect(lbl_Yes, &TransparentLabel::clicked, this, "lbl_Yes_Click", [this] { lbl_Yes_Click(); });
    EventGuard::connect(lbl_No, &TransparentLabel::clicked, this, "lbl_no_Click", [this] { lbl_no_Click(); });
    EventGuard::connect(lbl_Cancel, &TransparentLabel::clicked, this, "lbl_Cancel_Click", [this] { lbl_Cancel_Click(); });
    EventGuard::connect(lbl_Exit, &TransparentLabel::clicked, this, "lbl_exit_Click", [this] { lbl_exit_Click(); });
}

void Form_AlertYesNo::Form_Load()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    // The fixed pixel size is derived from the twips design size through the current display
    // metrics, so the box follows the display's scale.
    setFixedSize(metrics.toPixelsX(kWidth), metrics.toPixelsY(kHeight));
    Image1->loadPicture(ShellPictures::path(ShellPictures::kAlertYesNo));
    Image1->lower();
    // Fallback without the picture: a solid background and white bordered captions show where each
    // touch area lies.
    if (!Image1->hasPicture()) {
        setStyleSheet(QStringLiteral("#Form_AlertYesNo { background: rgb(0, 73, 127); }"));
        const std::pair<TransparentLabel*, const char*> captions[] = {
            {lbl_Yes, "YES"}, {lbl_No, "NO"}, {lbl_Cancel, "CANCEL"}, {lbl_Exit, "X"}};
        for (const auto& [label, caption] : captions) {
            label->setText(QLatin1String(caption));
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(QStringLiteral("color: white; border: 2px solid white;"));
        }
    }
}

void Form_AlertYesNo::answer(std::int16_t value)
{
    // Set before the unload, so the value is in place when exec returns in Ask_Save_Results.
    intInput = value;
    Forms::unload<Form_AlertYesNo>();
}

void Form_AlertYesNo::lbl_Yes_Click()
{
    answer(kYes);
}

void Form_AlertYesNo::lbl_no_Click()
{
    answer(kNo);
}

void Form_AlertYesNo::lbl_exit_Click()
{
    answer(kCancel);
}

void Form_AlertYesNo::lbl_Cancel_Click()
{
    // CANCEL and the close cross give the same answer, kCancel.
    lbl_exit_Click();
}

void Form_AlertYesNo::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift)
{
    // Alt alone: the keypad modifier does not count as another key held.
    if ((Shift & ~Qt::KeypadModifier) != Qt::AltModifier)
        return;
    // Only these three key codes answer; any other code falls to default and the dialog stays
    // open.
    switch (KeyCode) {
    case 89:
        lbl_Yes_Click();
        break;
    case 78:
        lbl_no_Click();
        break;
    case 79:
        lbl_exit_Click();
        break;
    default:
        break;
    }
}

void Form_AlertYesNo::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Key and modifiers are copied into the lambda, which EventGuard runs under the handler's
    // name.
    EventGuard::run("Form_KeyDown", [this, key, modifiers] { Form_KeyDown(key, modifiers); });
    // Accepted whatever the key, and QDialog's own handler is never called, so no key press
    // (Escape included) reaches the base dialog.
    event->accept();
}

std::int16_t Ask_Save_Results(QWidget* owner)
{
    Form_AlertYesNo& question = Forms::get<Form_AlertYesNo>();
    centreOver(&question, owner);
    Dialogs::current().exec(question);
    return question.intInput;
}
