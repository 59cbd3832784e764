/*
 * Builds the testing screen's controls: a picture frame holding kSlots slots, each an outline
 * shape, picture and label, then kFields option pictures with value labels, and the status,
 * capture, view-swap and camera controls. As shown, the other operations change no state, and
 * Process_Sample and the query methods give fixed or status-only answers.
 */
#include "testing/form_test.h"

#include "records/screen.h"
#include "racks/rack_positions.h"

// First cut: the controls and the operations' shapes; the behaviour follows.

Form_Test::Form_Test()
    : QWidget(nullptr, Qt::FramelessWindowHint)
{
    // With no parent the screen is its own top-level window, so hiding the login screen does not
    // hide it.
    setObjectName(QStringLiteral("Form_Test"));
    frame_cat_pics = new QWidget(this);
    // Slot k's outline shape, picture and label share index k and all sit in frame_cat_pics, so
    // moving or hiding the frame takes every slot with it.
    for (int k = 0; k < kSlots; ++k) {
        shp_pic[k] = new Shape(frame_cat_pics);
        img_sub_opt[k] = new Picture(frame_cat_pics);
        lbl_pic[k] = new TransparentLabel(frame_cat_pics);
    }
    // Option picture i and value label i pair by index, one pair per field.
    for (int i = 0; i < kFields; ++i) {
        img_opt[i] = new Picture(this, true);
        lbl_Scrn_Value[i] = new TransparentLabel(this);
    }
    img_scrn_opt = new Picture(this, true);
    img_water_opt = new Picture(this, true);
    img_Visual = new Picture(this, true);
    img_Spat = new Picture(this, true);
    img_Status_Screen = new Picture(this, true);
    img_Status_Water = new Picture(this, true);
    img_status_picture = new Picture(this, true);
    lbl_Status_Screen = new TransparentLabel(this);
    lbl_Status_Water = new TransparentLabel(this);
    lbl_Status_Picture = new TransparentLabel(this);
    img_5 = new Picture(this, true);
    img_take_pic = new Picture(this, true);
    lbl_Capture = new TransparentLabel(this);
    img_view = new Picture(this, true);
    lbl_SwapView = new TransparentLabel(this);
    VideoPortal1 = new QWidget(this);
    img_color = new Picture(this, true);
    img_bottom = new Picture(this, true);
}

Form_Test::~Form_Test() = default;

void Form_Test::Form_Load() {}
void Form_Test::Form_Unload() {}
void Form_Test::After_Login() {}
// Hibernate and ReActivate are what the session hook calls on sleep and wake; here they leave the
// screen unchanged.
void Form_Test::Hibernate() {}
void Form_Test::ReActivate() {}
void Form_Test::User_Login() {}
void Form_Test::User_Logout() {}
void Form_Test::Init() {}
void Form_Test::Resize_Interface() {}
// Only the status decides: an empty status gives false, any other text gives true; the position
// and value are not read.
bool Form_Test::Process_Sample(std::int16_t, const QVariant&, const QString& sStatus) { return !sStatus.isEmpty(); }
void Form_Test::On_AfterSave() {}
bool Form_Test::Rack_Refresh(bool) { return true; }
void Form_Test::Rack_OnClick() {}
void Form_Test::Quick_Hide() {}
void Form_Test::Quick_Show(std::int16_t) {}
bool Form_Test::AllSaved() { return true; }
std::int16_t Form_Test::Save_Results() { return 0; }
void Form_Test::lbl_Status_Screen_Click() {}
void Form_Test::lbl_Status_Water_Click() {}
void Form_Test::img_opt_Click(std::int16_t) {}
void Form_Test::lbl_Scrn_Value_Click(std::int16_t) {}
void Form_Test::lbl_pic_Click(std::int16_t) {}
void Form_Test::img_Visual_Click() {}
void Form_Test::img_Spat_Click() {}
void Form_Test::lbl_SwapView_Click() {}
void Form_Test::lbl_Capture_Click() {}
void Form_Test::Set_Interface_State(const QString&) {}
void Form_Test::Toggle_Status(const QString&) {}
void Form_Test::Show_Field_Options(std::int16_t) {}
void Form_Test::Load_Field_Pictures(const QString&) {}
void Form_Test::Mark_Picture(std::int16_t, bool) {}
void Form_Test::Init_Camera() {}
void Form_Test::Show_Sample_Images() {}
bool Form_Test::Capture_Images() { return false; }
QString Form_Test::Image_File_Name(const QString&, const QString&) const { return QString(); }
void Form_Test::Set_Colors() {}
void Form_Test::connectHandlers() {}
void Form_Test::placeDesignPositions() {}
// Both lookups return nullptr, so any caller must check before using the record or position.
Screen* Form_Test::openRecord() const { return nullptr; }
RackPositions* Form_Test::openPosition() const { return nullptr; }
// The file name comes back unchanged, with no folder added in front.
QString Form_Test::imagePath(const QString& file) const { return file; }
