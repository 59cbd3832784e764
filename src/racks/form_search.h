#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"
#include "db/record_set.h"

#include <QDialog>
#include <QListWidget>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>

// The modal dialog through which the rack screen chooses its next rack: the
// outstanding racks of the test group (restricted by the priority filter),
// or the rack that holds a work order typed on the digit pad or read by a
// barcode scanner. For PREV and NEXT, and a FIND that lists one rack, it
// chooses by itself after one second without showing anything.
class Form_Search : public QDialog, public StationForm {
    Q_OBJECT
public:
    // Design values, twips.
    static constexpr double kWidth = 9435;
    static constexpr double kHeight = 5625;
    static constexpr int kAutomaticChoiceMs = 1000;
    static constexpr int kWoDigits = 8;

    // Loads the dialog for an action ("FIND", "PREV" or "NEXT"): the action
    // is in place before the load, as the load reads it.
    static Form_Search& Load_For(const QString& action, bool search);

    Form_Search();

    void Form_Load() override;
    void Form_Unload() override;

    // In.
    QString strAction;
    bool bSearch = false;
    // Out.
    QString strRackDesc;
    std::int16_t intRackIndex = -1;
    std::int16_t ItemCurrent = 0;
    std::int16_t Items = 0;
    bool bSampleFound = false;
    QString strWo;

    Picture* Image1;
    QListWidget* lst_os; // entry text: rack description; item data (UserRole): rack id
    TextBox* txt_wo;
    std::array<TransparentLabel*, 10> lbl_no; // index = digit
    TransparentLabel* lbl_Go;
    TransparentLabel* lbl_Clear;
    TransparentLabel* lbl_Refresh;
    TransparentLabel* lbl_getRack;
    TransparentLabel* lbl_exit;
    QTimer* Timer1;

    bool Load_Rack_List(const QString& testGroup);
    void Close_List();
    QString Adjacent_Rack();

    void lbl_no_Click(std::int16_t Index);
    void lbl_Go_Click();
    void lbl_Clear_Click();
    void lbl_Refresh_Click();
    void lbl_getRack_Click();
    void lst_os_DblClick();
    void lbl_exit_Click();
    void Timer1_Timer();

    // True while the dialog waits for its automatic choice, unseen.
    bool choosesByItself() const { return m_automatic; }

public slots:
    // Escape leaves like EXIT: nothing chosen.
    void reject() override;

protected:
    // A barcode scanner types like a keyboard: digits act as the digit
    // pad, Enter as GO.
    void keyPressEvent(QKeyEvent* event) override;

private:
    RecordSet m_list;
    bool m_automatic = false;
    // The number in txt_wo was searched and left the dialog open: the next
    // digit, typed on the pad or read by the scanner, starts a new number.
    bool m_numberSearched = false;
};
