/*
 * Builds an on-screen keyboard from a fixed table of 53 key entries, each becoming a transparent
 * touch label whose Tag holds either a character or a CMD_ command word. A touch goes to
 * lbl_Key_Click, which inserts the character into txt_Input, upper or lower case by lbl_CAPS's
 * Tag, or passes the command to Do_Key_Command. Enter, whether from the touch key or from a
 * physical key caught on release by eventFilter, ends in Finish_Input, as Cancel does;
 * Finish_Input sets isEntered and UserInput and hides the dialog. lbl_CAPS's Tag, "ON" or "OFF",
 * is the only case state and lasts from one key press to the next.
 */
#include "shell/form_keyinput.h"

#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/textrules.h"
#include "shell/font_style.h"
#include "shell/shell_pictures.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace Keyboard {
const std::array<KeySpec, kKeyCount>& keys()
{
    // Built once, on the first call. The position in this table is the key's Index in
    // lbl_Key_Click. Every key is kKeyHeight tall, rows start about 1050 twips apart, and only the
    // widths differ: 855 for most keys, wider for edge and command keys.
    static const std::array<KeySpec, kKeyCount> table{{
        // row 1
        {"`", 480, 2920, 855}, {"1", 1560, 2920, 855}, {"2", 2580, 2920, 855}, {"3", 3630, 2920, 855},
        {"4", 4710, 2920, 855}, {"5", 5760, 2920, 855}, {"6", 6810, 2920, 855}, {"7", 7860, 2920, 855},
        {"8", 8940, 2920, 855}, {"9", 10020, 2920, 855}, {"0", 11070, 2920, 855}, {"+", 12150, 2920, 855},
        // row 2
        {"Q", 480, 3990, 1365}, {"W", 2070, 3990, 855}, {"E", 3150, 3990, 855}, {"R", 4200, 3990, 855},
        {"T", 5250, 3990, 855}, {"Y", 6300, 3990, 855}, {"U", 7350, 3990, 855}, {"I", 8430, 3990, 855},
        {"O", 9480, 3990, 855}, {"P", 10530, 3990, 855}, {"CMD_DELETE", 11610, 3990, 1365},
        // row 3
        {"-", 480, 5040, 855}, {"A", 1560, 5040, 855}, {"S", 2610, 5040, 855}, {"D", 3690, 5040, 855},
        {"F", 4710, 5040, 855}, {"G", 5790, 5040, 855}, {"H", 6840, 5040, 855}, {"J", 7890, 5040, 855},
        {"K", 8940, 5040, 855}, {"L", 10020, 5040, 855}, {":", 11070, 5040, 855}, {"'", 12150, 5040, 855},
        // row 4
        {"Z", 480, 6090, 1365}, {"X", 2100, 6090, 855}, {"C", 3150, 6090, 855}, {"V", 4200, 6090, 855},
        {"B", 5250, 6090, 855}, {"N", 6330, 6090, 855}, {"M", 7350, 6090, 855}, {",", 8430, 6090, 855},
        {".", 9510, 6090, 855}, {"?", 10560, 6090, 855}, {"CMD_CAPS", 11640, 6090, 1335},
        // row 5
        {"CMD_CANCEL", 480, 7150, 1935}, {"CMD_ALT", 2610, 7150, 855}, {"CMD_SPACE", 3645, 7150, 4035},
        {"(", 7890, 7150, 855}, {")", 8970, 7150, 855}, {"@", 10040, 7150, 855}, {"CMD_ENTER", 11080, 7150, 1935},
    }};
    return table;
}
} // namespace Keyboard

Form_KeyInput::Form_KeyInput()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_KeyInput"));
    setModal(true);

    img_KeyPad = new Picture(this, true);
    img_KeyPad->setObjectName(QStringLiteral("img_KeyPad"));
    placeTwips(img_KeyPad, 0, 0, kWidth, kHeight);

    txt_Input = new TextBox(this);
    txt_Input->setObjectName(QStringLiteral("txt_Input"));
    txt_Input->setFrame(false);
    placeTwips(txt_Input, 960, 1680, 11655, 615);
    // The filter lets eventFilter catch Return and Enter from a physical keyboard on the input
    // box.
    txt_Input->installEventFilter(this);

    lbl_Desc = new TransparentLabel(this);
    lbl_Desc->setObjectName(QStringLiteral("lbl_Desc"));
    placeTwips(lbl_Desc, 210, 420, 4665, 735);

    lbl_CAPS = new TransparentLabel(this);
    lbl_CAPS->setObjectName(QStringLiteral("lbl_CAPS"));
    lbl_CAPS->setText(QStringLiteral("CAPS off"));
    // Only the Tag, never the visible text, is compared to decide case.
    lbl_CAPS->Tag = QStringLiteral("OFF");
    lbl_CAPS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_CAPS->setWordWrap(false);
    placeTwips(lbl_CAPS, 10800, 480, 1815, 375);

    const auto& table = Keyboard::keys();
    for (int i = 0; i < Keyboard::kKeyCount; ++i) {
        auto* key = new TransparentLabel(this);
        key->setObjectName(QStringLiteral("lbl_Key_%1").arg(i));
        // The Tag drives all behaviour; visible captions exist only in Form_Load's fallback.
        key->Tag = QString::fromUtf8(table[i].tag);
        placeTwips(key, table[i].left, table[i].top, table[i].width, Keyboard::kKeyHeight);
        // i is captured by value, so each label reports its own table position.
        EventGuard::connect(key, &TransparentLabel::clicked, this, "lbl_Key_Click", [this, i] { lbl_Key_Click(i); });
        lbl_Key[i] = key;
    }
}

void Form_KeyInput::Form_Load()
{
    // Reset on each load, so an Enter from an earlier use does not carry over.
    isEntered = false;
    img_KeyPad->loadPicture(ShellPictures::path(ShellPictures::kKeyboard));
    img_KeyPad->lower();
    const DisplayMetrics& metrics = DisplayMetrics::current();
    setFixedSize(metrics.toPixelsX(kWidth), metrics.toPixelsY(kHeight));
    if (!img_KeyPad->hasPicture()) {
        // Without its picture the keyboard still shows where its keys are.
        setStyleSheet(QStringLiteral("#Form_KeyInput { background: rgb(40, 40, 40); }"));
        for (TransparentLabel* key : lbl_Key) {
            // Command keys show their word after the four-character CMD_ prefix, lowercased
            // (CMD_SPACE shows "space"); character keys show their Tag.
            key->setText(key->Tag.startsWith(QLatin1String("CMD_")) ? key->Tag.mid(4).toLower() : key->Tag);
            key->setAlignment(Qt::AlignCenter);
            key->setStyleSheet(QStringLiteral("color: white; border: 1px solid gray;"));
        }
    }

    Set_Font_Style(txt_Input, QString(), QStringLiteral("Arial"), 30, true, QColor(0, 255, 0));
    QPalette input = txt_Input->palette();
    input.setColor(QPalette::Base, QColor(74, 74, 74));
    input.setColor(QPalette::Text, QColor(0, 255, 0));
    txt_Input->setPalette(input);

    // Passing lbl_Desc's current text back leaves the caption unchanged and alters only its font.
    Set_Font_Style(lbl_Desc, lbl_Desc->text(), QStringLiteral("Arial Narrow"), 26, true, QColor(255, 255, 255));
    Set_Font_Style(lbl_CAPS, QString(), QStringLiteral("Arial"), 18, true, QColor(0, 255, 0));
}

void Form_KeyInput::lbl_Key_Click(int Index)
{
    // An index outside 0..52 is ignored.
    if (Index < 0 || Index >= Keyboard::kKeyCount)
        return;
    const QString tag = lbl_Key[Index]->Tag;
    // Any Tag containing CMD anywhere is treated as a command.
    if (tag.contains(QLatin1String("CMD"))) {
        Do_Key_Command(tag);
        return;
    }
    txt_Input->setFocus();
    const QString character = TextRules::trimBlanks(tag);
    // The case follows the CAPS Tag: the Q key inserts "q" while OFF and "Q" while ON; digits and
    // punctuation are unchanged.
    txt_Input->insert(lbl_CAPS->Tag == QLatin1String("ON") ? character.toUpper() : character.toLower());
}

void Form_KeyInput::Do_Key_Command(const QString& tag)
{
    const QString command = TextRules::trimBlanks(tag);
    if (command == QLatin1String("CMD_CANCEL")) {
        Finish_Input(false);
    } else if (command == QLatin1String("CMD_DELETE")) {
        txt_Input->setFocus();
        // Delete is simulated as a press and a release sent straight to txt_Input, so the box
        // handles it as it would a real Delete key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(txt_Input, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(txt_Input, &release);
    } else if (command == QLatin1String("CMD_SPACE")) {
        txt_Input->setFocus();
        txt_Input->insert(QStringLiteral(" "));
    } else if (command == QLatin1String("CMD_ENTER")) {
        Finish_Input(true);
    } else if (command == QLatin1String("CMD_CAPS")) {
        // Toggles both the Tag that lbl_Key_Click reads and the visible indicator.
        if (lbl_CAPS->Tag == QLatin1String("OFF")) {
            lbl_CAPS->setText(QStringLiteral("CAPS On"));
            lbl_CAPS->Tag = QStringLiteral("ON");
        } else {
            lbl_CAPS->setText(QStringLiteral("CAPS Off"));
            lbl_CAPS->Tag = QStringLiteral("OFF");
        }
    }
    // CMD_ALT and any other command: nothing.
}

void Form_KeyInput::txt_Input_KeyUp(int KeyCode)
{
    // eventFilter passes 13 for a released Return or Enter; any other code does nothing.
    if (KeyCode == 13)
        Do_Key_Command(QStringLiteral("CMD_ENTER"));
}

void Form_KeyInput::Finish_Input(bool entered)
{
    isEntered = entered;
    // Cancel clears UserInput, so a caller reading it after Cancel gets no text.
    UserInput = entered ? txt_Input->text() : QString();
    // The text stays in UserInput and isEntered after hiding, for the caller to read before it
    // unloads the form.
    hide();
}

bool Form_KeyInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txt_Input && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeated releases are skipped, so holding Enter finishes the input only once, on
        // the real release.
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            EventGuard::run("txt_Input_KeyUp", [this] { txt_Input_KeyUp(13); });
            return true;
        }
    }
    if (watched == txt_Input && event->type() == QEvent::KeyPress) {
        // Enter acts on release; its press must not reach the dialog.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
    }
    // Every other event, and every object other than txt_Input, goes to QDialog's own filter.
    return QDialog::eventFilter(watched, event);
}
