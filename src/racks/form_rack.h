#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"
#include "racks/rack_grid_layout.h"
#include "racks/unsaved_ratings_question.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <array>
#include <cstdint>

// The main work screen: the loaded rack as a grid of 20 places, the
// navigation and priority buttons, save and exit. It owns the testing screen
// (Form_Test), which it prepares at its load and keeps beside it; touching a
// place opens that sample there.
class Form_Rack : public QWidget, public StationForm {
    Q_OBJECT
public:
    static constexpr int kPlaces = 20;
    // Navigation buttons, by index (their tags).
    static constexpr std::int16_t kPrev = 0;
    static constexpr std::int16_t kNext = 1;
    static constexpr std::int16_t kFind = 2;

    Form_Rack();

    void Form_Load() override;
    void Form_Unload() override;

    // Cell size of the grid in pixels; the testing screen sets 100 x 85
    // before the rack screen loads (0 at load gives 115 x 90).
    std::int16_t rack_width = 0;
    std::int16_t rack_height = 0;
    // The cell size a screen about to load the rack screen wants: the
    // registry loads the screen as it creates it, so the constructor takes
    // these into rack_width and rack_height.
    static inline std::int16_t preset_width = 0;
    static inline std::int16_t preset_height = 0;

    // Left edges of the four priority buttons as designed (retest, rush,
    // urgent, critical), so the buttons can be laid out again from them.
    std::array<int, 4> Priority_Lefts{};
    // The priority button shown highlighted (img_Priority at load).
    Picture* Active_Priority_Button = nullptr;

    // Controls.
    Shape* shp_rackPanel;
    std::array<Shape*, 1> shp_holder;
    std::array<Shape*, kPlaces> shp_sample;
    std::array<TransparentLabel*, kPlaces> lbl_sample; // tag: the status the place shows
    std::array<TransparentLabel*, kPlaces> lbl_Info;
    std::array<TransparentLabel*, kPlaces> lbl_Result;
    std::array<Picture*, kPlaces> img_sample_status_screen;
    std::array<Picture*, kPlaces> img_sample_status_water;
    std::array<Picture*, kPlaces> img_sample_status_picture;
    std::array<Picture*, 3> bttn_Nav; // tags "PREV", "NEXT", "FIND"
    Picture* img_Priority;
    Picture* img_retest;
    Picture* img_rush;
    Picture* img_urgent;
    Picture* img_critical;
    TransparentLabel* lbl_rackDesc;
    TransparentLabel* lbl_RackDate;
    TransparentLabel* lbl_RackStatus;
    // Shown while the rack on the screen is another station's: who holds it.
    TransparentLabel* lbl_RackHolder;
    Picture* img_ptr;
    TransparentLabel* lbl_ActiveWo;
    Shape* shp_ActiveWO;
    Picture* img_save;
    Picture* img_Exit;
    TransparentLabel* lbl_exit;

    // Public operations.
    void Reset_Interface();
    void Init_Rack_Position(std::int16_t Index);
    void Resize_Rack();
    void Save_bttn_toggle(bool isOn);
    void Refresh_Priority();
    // Asks whether the ratings the database has not received shall be
    // saved; true tells the asking action to stop (CANCEL, or a YES whose
    // save left ratings unsaved). YES saves every such sample first.
    bool Requires_saving();
    // A sample of the rack holds ratings the database has not received.
    bool hasUnsavedRatings() const;
    // Gives back the rack shown (when held), loads rack `chosen` and asks to
    // hold it, as a navigation that chose it does.
    void takeRack(const QString& chosen);
    void bttn_Nav_Click(std::int16_t Index);
    void Rack_Pos_Activate(std::int16_t Index);
    void Rack_Pos_DeActivate(std::int16_t Index);
    void lbl_status_update();

    // Touch handlers.
    void img_urgent_Click();
    void img_critical_Click();
    void img_retest_Click();
    void img_rush_Click();
    void img_Priority_Click();
    void img_save_Click();
    void img_Exit_Click();
    void lbl_exit_Click();
    void lbl_sample_Click(std::int16_t Index);
    void lbl_Info_Click(std::int16_t Index);
    void lbl_Result_Click(std::int16_t Index);
    void img_sample_status_screen_Click(std::int16_t Index);
    void img_sample_status_water_Click(std::int16_t Index);
    void img_sample_status_picture_Click(std::int16_t Index);

    // The priority button of a word (trimmed, any case), or nullptr.
    Picture* Priority_Button(const QString& word) const;

    // The colour of a place: its back (back true) or its border, from its
    // status, priority and run number.
    static QColor Rack_Pos_Colour(std::int16_t place, bool back, const QString& status, const QString& priority,
                                  const QVariant& run);

private:
    void forgetStatusIcons();
    void Filter_Priority(const QString& word);
    void Open_Sample_By_Wo(const QString& wo);
    void Show_Rack_Info();
    void applyLayout(const RackGridLayout::Layout& layout);
    void setNavVisible(bool prev, bool next, bool find);
    // Gives the rack back with "PUT" when this station holds it; a rack
    // whose "GET" was refused is another station's and is left alone.
    void releaseRack();
    // Shows why the rack on the screen is not this station's ("" hides it).
    void showRefusal(const QString& text);

    // The save question before navigation and exit, and the save button's work.
    UnsavedRatingsQuestion m_unsaved;
    // The last "GET" of the rack on the screen was granted.
    bool m_acquired = false;
    // The rack on the screen was restored from work an earlier session left
    // unsaved: leaving it offers the next such rack.
    bool m_restoredRack = false;
    // How many rack searches navigation has run (shown or choosing by
    // itself); a priority touched tells by it whether its search ran.
    int m_searchesRun = 0;
};
