#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"
#include "testing/sample_capture.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <array>
#include <cstdint>

class Screen;
class RackPositions;

// The testing screen: the work area beside the rack grid on which the open
// sample is rated (ten field buttons, the reference-picture panel, the two
// all-normal buttons), its three checks are marked and it is photographed.
// The rack screen owns it and calls the public operations below.
class Form_Test : public QWidget, public StationForm {
    Q_OBJECT
public:
    static constexpr int kFields = 10;
    static constexpr int kSlots = 7;

    Form_Test();
    ~Form_Test() override;

    void Form_Load() override;
    void Form_Unload() override;

    // ---- controls ----
    // Rating picture panel (its children are placed in twips from its corner).
    QWidget* frame_cat_pics;
    std::array<Shape*, kSlots> shp_pic{};
    std::array<Picture*, kSlots> img_sub_opt{};
    std::array<TransparentLabel*, kSlots> lbl_pic{};
    // Field buttons, tagged with their field names, and their rating texts.
    std::array<Picture*, kFields> img_opt{};
    std::array<TransparentLabel*, kFields> lbl_Scrn_Value{};
    Picture* img_scrn_opt;
    Picture* img_water_opt;
    // All-normal buttons.
    Picture* img_Visual;
    Picture* img_Spat;
    // Status indicators; the labels hold the state ("ready"/"done") in Tag.
    Picture* img_Status_Screen;
    Picture* img_Status_Water;
    Picture* img_status_picture;
    TransparentLabel* lbl_Status_Screen;
    TransparentLabel* lbl_Status_Water;
    TransparentLabel* lbl_Status_Picture;
    // Camera area.
    Picture* img_5;
    Picture* img_take_pic;
    TransparentLabel* lbl_Capture;
    Picture* img_view;
    TransparentLabel* lbl_SwapView;
    QWidget* VideoPortal1; // the live picture of the selected camera
    // The sample's stored photographs.
    Picture* img_color;
    Picture* img_bottom;

    // ---- public operations (called by the rack screen) ----
    void After_Login();
    void Hibernate();
    void ReActivate();
    void User_Login();
    void User_Logout();
    void Init();
    void Resize_Interface();
    bool Process_Sample(std::int16_t Index, const QVariant& sSampleID, const QString& sStatus);
    void On_AfterSave();
    bool Rack_Refresh(bool bIsStartUp);
    void Rack_OnClick();
    void Quick_Hide();
    // Index is the open position (g_Active_Pos).
    void Quick_Show(std::int16_t Index);
    bool AllSaved();
    // Saves every position's record; the number of samples not saved.
    std::int16_t Save_Results();

    // ---- touch handlers ----
    void lbl_Status_Screen_Click();
    void lbl_Status_Water_Click();
    void img_opt_Click(std::int16_t Index);
    void lbl_Scrn_Value_Click(std::int16_t Index);
    void lbl_pic_Click(std::int16_t Index);
    void img_Visual_Click();
    void img_Spat_Click();
    void lbl_SwapView_Click();
    void lbl_Capture_Click();

    // ---- inner operations (public for the tests) ----
    // "idle" (no sample open) or "off" (a sample open); other words do nothing.
    void Set_Interface_State(const QString& state);
    // "IMAGE", "VISUAL" or "SPAT".
    void Toggle_Status(const QString& kind);
    void Show_Field_Options(std::int16_t i);
    void Load_Field_Pictures(const QString& name);
    void Mark_Picture(std::int16_t k, bool on);
    void Init_Camera();
    void Show_Sample_Images();
    bool Capture_Images();
    // The stored photograph of a view ("COLOR" or "BOTTOM") of a sample on
    // the image share; "" for another view or an identifier that is not a
    // plain file name part (a path separator, "..").
    QString Image_File_Name(const QString& view, const QString& sampleId) const;

private:
    // Puts the rating panel's slots where the layout's scale wants them.
    void placeRatingSlots();
    double m_ratingScale = 1;

    void Set_Colors();
    // An all-normal button: the group ("VISUAL" or "SPAT") rated normal and
    // its check marked done.
    void setGroupNormal(const QString& group);
    // The indicator's state ("VISUAL" or "SPAT") taken into the open record.
    void recordCheck(const QString& kind);
    void connectHandlers();
    void placeDesignPositions();
    // The open position's record and place; nullptr without one.
    Screen* openRecord() const;
    RackPositions* openPosition() const;
    static QString imagePath(const QString& file);
    // A picture of the images folder, decoded once (a missing one leaves
    // the control empty, logged).
    static void showImage(Picture* target, const QString& file);

    // Takes the open sample's photographs; says why when it could not.
    SampleCapture m_capture;
};
