#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

// A small modal dialog offering the five priority choices by which rack
// searches can be restricted, each with a two-line description. It
// remembers where it stood when it was unloaded. No screen of the visual
// station opens it; the rack screen has priority buttons of its own.
class Form_Priority : public QDialog, public StationForm {
    Q_OBJECT
public:
    // Design values, twips.
    static constexpr double kWidth = 4500;
    static constexpr double kHeight = 5250;
    static constexpr double kChoiceLeft = 900;
    static constexpr double kChoiceWidth = 2205;
    static constexpr double kChoiceHeight = 900;
    static constexpr std::array<double, 5> kChoiceTops{240, 1215, 2205, 3165, 4140};
    // Where a dialog without a remembered place would stand.
    static constexpr double kDefaultLeft = 2000;
    static constexpr double kDefaultTop = 2500;

    Form_Priority();

    void Form_Load() override;
    void Form_Unload() override;

    // Remembered across loads (the dialog starts at the screen's corner).
    static std::int16_t intPriorityWin_Top;
    static std::int16_t intPriorityWin_Left;
    QString strPriority;
    QString strPriority_desc;
    bool bSelected = false;

    Picture* Image1;
    std::array<TransparentLabel*, 5> lbl_opt; // Tag: the priority word ("" the default)
    TransparentLabel* lbl_Exit;

    // The two-line description of a priority word; any other word (and "")
    // gives the default one.
    static QString Priority_Description(const QString& word);

    void lbl_opt_Click(std::int16_t Index);
    void lbl_exit_Click();

public slots:
    void reject() override;
};
