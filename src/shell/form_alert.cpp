/*
 * Builds the station's frameless modal message dialog from parts placed in twips: a background
 * picture, a centred word-wrapped message label and an OK label. Form_Load sizes the dialog for
 * the display. When no alert picture loads, it paints a blue panel and a drawn OK box.
 * Show_Message fills in the text, centres the dialog over its owner and runs it through the
 * current Dialogs until the OK touch unloads the form.
 */
#include "shell/form_alert.h"

#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "shell/font_style.h"
#include "shell/session_globals.h"
#include "shell/shell_pictures.h"

#include <QFontMetrics>

Form_Alert::Form_Alert()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Alert"));
    setModal(true);
    // The picture covers the whole dialog; Form_Load lowers it so the labels draw over it.
    img_Back = new Picture(this, true);
    img_Back->setObjectName(QStringLiteral("img_Back"));
    placeTwips(img_Back, 0, 0, kWidth, kHeight);
    lbl_Message = new TransparentLabel(this);
    lbl_Message->setObjectName(QStringLiteral("lbl_Message"));
    lbl_Message->setAlignment(Qt::AlignCenter);
    lbl_Message->setWordWrap(true);
    placeTwips(lbl_Message, 690, 360, 6555, 1365);
    lbl_ok = new TransparentLabel(this);
    lbl_ok->setObjectName(QStringLiteral("lbl_ok"));
    placeTwips(lbl_ok, 2850, 1950, 2295, 975);

    // The OK label is the only way out: reject does nothing, so Escape does not close the dialog.
    EventGuard::connect(lbl_ok, &TransparentLabel::clicked, this, "lbl_ok_Click", [this] { lbl_ok_Click(); });
}

void Form_Alert::Form_Load()
{
    g_Station_State = QStringLiteral("IDLE");
    const DisplayMetrics& metrics = DisplayMetrics::current();
    // The size is kept in twips; DisplayMetrics turns it into pixels for this screen.
    setFixedSize(metrics.toPixelsX(kWidth), metrics.toPixelsY(kHeight));
    img_Back->loadPicture(ShellPictures::path(ShellPictures::kAlert));
    img_Back->lower();
    // Without the picture there is no painted OK button, so the label gets its own text and
    // border.
    if (!img_Back->hasPicture()) {
        setStyleSheet(QStringLiteral("#Form_Alert { background: rgb(0, 73, 127); }"));
        lbl_ok->setText(QStringLiteral("OK"));
        lbl_ok->setAlignment(Qt::AlignCenter);
        lbl_ok->setStyleSheet(QStringLiteral("color: white; border: 2px solid white;"));
    }
    Set_Font_Style(lbl_Message, QString(), QStringLiteral("Arial"), kMessagePointSize, true, clr_White);
    // Fitted again here, now that the label has its font; a message set before loading shows from
    // this point on.
    showMessage();
}

void Form_Alert::setMessage(const QString& text)
{
    Message = text;
    showMessage();
}

QString Form_Alert::shownText(const QString& message)
{
    QString shown = message;
    // CR LF pairs become single line breaks before splitting. Example: "A\r\n\r\nB\n\n\n" splits
    // into A, "", B, "", "", "" and joins back as "A\nB".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = shown.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.join(QLatin1Char('\n'));
}

void Form_Alert::showMessage()
{
    // The database's messages are spaced with blank lines (three at the end)
    // that would push the text out of the centred label; a message too long
    // for the label at its size (two database errors) is set smaller until
    // it fits, so no part of it is cut off.
    const QString shown = shownText(Message);
    QFont font = lbl_Message->font();
    font.setPointSize(kMessagePointSize);
    const QRect area(QPoint(0, 0), lbl_Message->size());
    // Steps down one point at a time from 14 while the wrapped text is taller than the label; at 8
    // it stops even if the text still overflows.
    while (font.pointSize() > kSmallestPointSize
           && QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, shown).height()
               > area.height())
        font.setPointSize(font.pointSize() - 1);
    lbl_Message->setFont(font);
    lbl_Message->setText(shown);
}

void Form_Alert::Form_Unload()
{
    g_Station_State = QStringLiteral("ACTIVE");
}

void Form_Alert::lbl_ok_Click()
{
    Forms::unload<Form_Alert>();
}

void Show_Message(const QString& text, QWidget* owner)
{
    // The text is set and fitted before the dialog is centred and run; exec returns when the
    // dialog is closed.
    Form_Alert& alert = Forms::get<Form_Alert>();
    alert.setMessage(text);
    centreOver(&alert, owner);
    Dialogs::current().exec(alert);
}
