#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"

#include <QDialog>
#include <array>

// The camera-view dialog: its own live picture, a label for each of the
// two views and an OK label that closes it. The station's screens do not
// open it; it stays for setting the cameras up at the bench.
class Form_CamConfig : public QDialog, public StationForm {
    Q_OBJECT
public:
    Form_CamConfig();

    Picture* Image1;
    QWidget* VideoPortal1;
    std::array<TransparentLabel*, 2> lbl_view{};
    TransparentLabel* lbl_ok;

    // Closes and unloads the dialog.
    void lbl_ok_Click();
};
