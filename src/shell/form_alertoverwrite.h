#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"

#include <QDialog>
#include <cstdint>

// The question before a save that would overwrite ratings another station
// stored since this one read them: the message names the ratings, the
// stored and the new values; OVERWRITE sends this station's, KEEP STORED
// keeps the stored ones (the rest is saved), CANCEL saves nothing of the
// sample. The answer stays readable in intInput after the dialog closed;
// a dialog closed without a touch answers CANCEL.
class Form_AlertOverwrite : public QDialog, public StationForm {
    Q_OBJECT
public:
    static constexpr double kWidth = 7950;
    static constexpr double kHeight = 5040;
    static constexpr std::int16_t kOverwrite = 6;
    static constexpr std::int16_t kKeepStored = 7;
    static constexpr std::int16_t kCancel = 2;

    Form_AlertOverwrite();

    void Form_Load() override;

    std::int16_t intInput = kCancel;
    QString Message;
    void setMessage(const QString& text);

    TransparentLabel* lbl_Message;
    TransparentLabel* lbl_Overwrite;
    TransparentLabel* lbl_Keep;
    TransparentLabel* lbl_Cancel;

    void lbl_Overwrite_Click();
    void lbl_Keep_Click();
    void lbl_Cancel_Click();

public slots:
    void reject() override {}

private:
    void answer(std::int16_t value);
};

// Shows the question with `message` modally over `owner` and returns the
// answer (kOverwrite, kKeepStored or kCancel).
std::int16_t Ask_Overwrite_Stored(const QString& message, QWidget* owner);
