#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"

#include <QDialog>

class QWidget;

// The station's message box: a message over a blue panel with one OK box.
// While it is open the station state is "IDLE", so the idle check cannot
// hibernate the station; closing it leaves the state "ACTIVE".
class Form_Alert : public QDialog, public StationForm {
    Q_OBJECT
public:
    static constexpr double kWidth = 7965;
    static constexpr double kHeight = 3135;

    Form_Alert();

    void Form_Load() override;
    void Form_Unload() override;

    static constexpr int kMessagePointSize = 14;
    static constexpr int kSmallestPointSize = 8;

    // The text to show; set it with setMessage once the dialog is loaded.
    QString Message;
    void setMessage(const QString& text);
    // What the label shows of a message: its lines without the blank ones
    // (the database's messages are spaced with them).
    static QString shownText(const QString& message);

    Picture* img_Back;
    TransparentLabel* lbl_Message;
    TransparentLabel* lbl_ok;

    void lbl_ok_Click();

public slots:
    void reject() override {}

private:
    void showMessage();
};

// Shows `text` in the message dialog, modally over `owner`, and returns
// once OK was touched.
void Show_Message(const QString& text, QWidget* owner);
