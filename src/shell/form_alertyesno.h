#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"

#include <QDialog>
#include <cstdint>

// The yes/no question (save the rack's unsaved results?) with YES, NO and
// CANCEL boxes and a close cross. The answer stays readable in intInput
// after the dialog has closed.
class Form_AlertYesNo : public QDialog, public StationForm {
    Q_OBJECT
public:
    static constexpr double kWidth = 7950;
    static constexpr double kHeight = 3120;
    // The platform's message-box answers.
    static constexpr std::int16_t kYes = 6;
    static constexpr std::int16_t kNo = 7;
    static constexpr std::int16_t kCancel = 2;

    Form_AlertYesNo();

    void Form_Load() override;

    std::int16_t intInput = 0;

    Picture* Image1;
    TransparentLabel* lbl_Yes;
    TransparentLabel* lbl_No;
    TransparentLabel* lbl_Cancel;
    TransparentLabel* lbl_Exit;

    void lbl_Yes_Click();
    void lbl_no_Click();
    void lbl_exit_Click();
    void lbl_Cancel_Click();
    // Alt+Y, Alt+N and Alt+O (Alt alone held) answer; every other key does nothing.
    void Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);

public slots:
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void answer(std::int16_t value);
};

// Shows the question modally over `owner` and returns the answer (6, 7 or 2).
std::int16_t Ask_Save_Results(QWidget* owner);
