#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"

#include <QDialog>
#include <array>

// One key of the on-screen keyboard: its touch area in twips and its Tag
// (a character to type, or a command word containing "CMD").
struct KeySpec {
    const char* tag;
    int left;
    int top;
    int width;
};

namespace Keyboard {
inline constexpr int kKeyCount = 53;
inline constexpr int kKeyHeight = 855;
// The key table: index, Tag, left, top and width in twips.
const std::array<KeySpec, kKeyCount>& keys();
} // namespace Keyboard

// The on-screen keyboard: an input box over a picture of a keyboard whose
// key caps lie under the touch areas. Enter closes it with the text, Cancel
// without; the caller reads UserInput and then unloads it.
class Form_KeyInput : public QDialog, public StationForm {
    Q_OBJECT
public:
    static constexpr double kWidth = 13500;
    static constexpr double kHeight = 8475;

    Form_KeyInput();

    void Form_Load() override;

    bool isEntered = false;
    QString UserInput;

    Picture* img_KeyPad;
    TextBox* txt_Input;
    TransparentLabel* lbl_Desc;
    TransparentLabel* lbl_CAPS;
    std::array<TransparentLabel*, Keyboard::kKeyCount> lbl_Key{};

    void lbl_Key_Click(int Index);
    void txt_Input_KeyUp(int KeyCode);
    void Do_Key_Command(const QString& tag);
    void Finish_Input(bool entered);

public slots:
    // Escape does not close the keyboard; only Enter and Cancel do.
    void reject() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
