/*
 * Builds the testing work area that sits beside the rack grid, places its controls, and reacts to
 * touches on them. The constructor creates every picture and label under the object name the
 * layout looks up, places them at their design positions, and routes each touch through
 * EventGuard. Form_Load sets the station globals and shows the rack, and Init then lays out,
 * colours and idles the screen. Each indicator's state lives in its label's Tag as "ready" or
 * "done", and Toggle_Status mirrors it into the rack's per-place grid pictures. The open sample is
 * found through g_Active_Pos, and the rating and capture handlers write to that sample's Screen
 * record.
 */
#include "testing/form_testing.h"

#include "common/camera.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/interface_wait.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "racks/form_rack.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/font_style.h"
#include "shell/form_header.h"
#include "shell/session_globals.h"
#include "testing/picture_cache.h"
#include "testing/qt_camera.h"
#include "testing/rating_fields.h"
#include "testing/sample_images.h"
#include "testing/rack_save.h"
#include "testing/reference_pictures.h"
#include "testing/stored_changes_check.h"
#include "testing/sample_screen_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>

// The warnings from showPhotograph, for photographs that cannot be decoded, go to this category.
Q_LOGGING_CATEGORY(lcTesting, "station.testing")

namespace {

// This grey is both the fill and the border of an unselected slot frame, and Mark_Picture puts the
// fill back to it when a slot loses its mark.
const QColor kFrameGrey(192, 192, 192);

// "ready" and "done" are the indicator states kept in the status labels' Tag and used inside
// indicator file names. "idle" and "off" are the only words Set_Interface_State accepts.
const QString kReady = QStringLiteral("ready");
const QString kDone = QStringLiteral("done");
const QString kIdle = QStringLiteral("idle");
const QString kOff = QStringLiteral("off");

// Returns a reference into the current employee, so a current employee must exist. Form_Load sets
// this to "VISUAL".
const QString& station()
{
    return g_Current_Employee->Station;
}

// The match is exact and case-sensitive: isWord("SPAT", {"SPAT", "SCREENING"}) is true, but "spat"
// would be false.
bool isWord(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text == QLatin1String(w))
            return true;
    return false;
}

} // namespace

Form_Test::Form_Test()
    : QWidget(nullptr, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Test"));
    // Every control gets an object name because the layout code reaches controls only through
    // findChild by name. A control named differently would keep its first geometry.
    auto picture = [](QWidget* parent, const char* name) {
        auto* p = new Picture(parent, true);
        p->setObjectName(QString::fromLatin1(name));
        return p;
    };
    auto label = [](QWidget* parent, const QString& name, const QString& caption) {
        auto* l = new TransparentLabel(parent);
        l->setObjectName(name);
        l->setText(caption);
        return l;
    };

    // Panels first, so the buttons lie on them.
    img_scrn_opt = picture(this, "img_scrn_opt");
    img_water_opt = picture(this, "img_water_opt");
    img_5 = picture(this, "img_5");

    // Background filling is on so that the clr_Pos_Back colour set by Set_Colors actually paints
    // the panel.
    frame_cat_pics = new QWidget(this);
    frame_cat_pics->setObjectName(QStringLiteral("frame_cat_pics"));
    frame_cat_pics->setAutoFillBackground(true);
    // Within a slot the frame, picture and touch label are created in that order, so each later
    // sibling stacks above the earlier ones and the label receives the touch.
    for (int k = 0; k < kSlots; ++k) {
        shp_pic[k] = new Shape(frame_cat_pics);
        shp_pic[k]->setObjectName(SampleScreenLayout::arrayName("shp_pic", k));
        shp_pic[k]->setTransparentFill(false);
        shp_pic[k]->setFillColor(kFrameGrey);
        shp_pic[k]->setBorderColor(kFrameGrey);
        img_sub_opt[k] = new Picture(frame_cat_pics, true);
        img_sub_opt[k]->setObjectName(SampleScreenLayout::arrayName("img_sub_opt", k));
        lbl_pic[k] = label(frame_cat_pics, SampleScreenLayout::arrayName("lbl_pic", k), QString());
    }
    // The slots are placed at scale 1 until Resize_Interface stores the layout's rating scale.
    placeRatingSlots();
    // The panel stays hidden until Load_Field_Pictures fills it for a chosen field.
    frame_cat_pics->hide();

    for (int i = 0; i < kFields; ++i) {
        img_opt[i] = new Picture(this, true);
        img_opt[i]->setObjectName(SampleScreenLayout::arrayName("img_opt", i));
        // The Tag holds the field's name. Every record call (Get_Rating_String,
        // Field_Value_Get/Set) is keyed by this Tag, not by the button's index.
        img_opt[i]->Tag = RatingFields::tag(i);
        // The "Screen Value" caption is cleared again by Form_Load and Rack_Refresh before any
        // sample is shown.
        lbl_Scrn_Value[i] =
            label(this, SampleScreenLayout::arrayName("lbl_Scrn_Value", i), QStringLiteral("Screen Value"));
        lbl_Scrn_Value[i]->setAlignment(Qt::AlignCenter);
        lbl_Scrn_Value[i]->setWordWrap(false);
    }
    img_Visual = picture(this, "img_Visual");
    img_Spat = picture(this, "img_Spat");
    img_Status_Screen = picture(this, "img_Status_Screen");
    img_Status_Water = picture(this, "img_Status_Water");
    img_status_picture = picture(this, "img_status_picture");
    lbl_Status_Screen = label(this, QStringLiteral("lbl_Status_Screen"), QString());
    lbl_Status_Water = label(this, QStringLiteral("lbl_Status_Water"), QString());
    lbl_Status_Picture = label(this, QStringLiteral("lbl_Status_Picture"), QString());
    img_take_pic = picture(this, "img_take_pic");
    lbl_Capture = label(this, QStringLiteral("lbl_Capture"), QStringLiteral("take picture"));
    img_view = picture(this, "img_view");
    lbl_SwapView = label(this, QStringLiteral("lbl_SwapView"), QStringLiteral("swap view"));
    VideoPortal1 = new QWidget(this);
    VideoPortal1->setObjectName(QStringLiteral("VideoPortal1"));
    img_color = picture(this, "img_color");
    img_bottom = picture(this, "img_bottom");
    // The two photographs stay hidden until Show_Sample_Images shows them for an open sample.
    img_color->hide();
    img_bottom->hide();

    // The design positions until the layout runs.
    const DisplayMetrics& m = DisplayMetrics::current();
    // Design places are given in twips and converted with the display's twips per pixel. A name
    // with no matching child is skipped.
    for (const auto& [name, place] : SampleScreenLayout::designPlaces(m.twipsPerPixelX(), m.twipsPerPixelY())) {
        if (auto* control = findChild<QWidget*>(name))
            control->setGeometry(place.rect);
    }
    // This must come after every control exists, because the connections capture the control
    // pointers.
    connectHandlers();
}

Form_Test::~Form_Test() = default;

// Each touch signal goes through EventGuard::connect with the handler's name. The array buttons
// capture their own index by value as int16, so button 3 always calls its handler with 3.
void Form_Test::connectHandlers()
{
    EventGuard::connect(lbl_Status_Screen, &TransparentLabel::clicked, this, "lbl_Status_Screen_Click",
                        [this] { lbl_Status_Screen_Click(); });
    EventGuard::connect(lbl_Status_Water, &TransparentLabel::clicked, this, "lbl_Status_Water_Click",
                        [this] { lbl_Status_Water_Click(); });
    for (int i = 0; i < kFields; ++i) {
        const auto index = static_cast<std::int16_t>(i);
        EventGuard::connect(img_opt[i], &Picture::clicked, this, "img_opt_Click", [this, index] { img_opt_Click(index); });
        EventGuard::connect(lbl_Scrn_Value[i], &TransparentLabel::clicked, this, "lbl_Scrn_Value_Click",
                            [this, index] { lbl_Scrn_Value_Click(index); });
    }
    for (int k = 0; k < kSlots; ++k) {
        const auto index = static_cast<std::int16_t>(k);
        EventGuard::connect(lbl_pic[k], &TransparentLabel::clicked, this, "lbl_pic_Click", [this, index] { lbl_pic_Click(index); });
    }
    EventGuard::connect(img_Visual, &Picture::clicked, this, "img_Visual_Click", [this] { img_Visual_Click(); });
    EventGuard::connect(img_Spat, &Picture::clicked, this, "img_Spat_Click", [this] { img_Spat_Click(); });
    EventGuard::connect(lbl_SwapView, &TransparentLabel::clicked, this, "lbl_SwapView_Click", [this] { lbl_SwapView_Click(); });
    EventGuard::connect(lbl_Capture, &TransparentLabel::clicked, this, "lbl_Capture_Click", [this] { lbl_Capture_Click(); });
}

// ---- start and end ----

void Form_Test::Form_Load()
{
    // The station word decides which buttons Set_Interface_State redraws and whether Init_Camera
    // opens a camera. "VISUAL" enables the camera and Visual buttons but not the Spat button.
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    g_Test_Group = QStringLiteral("SCREEN");
    // imagePath adds no separator, so this folder value must end with its own separator for the
    // file names to resolve.
    g_Images_Dir = Settings::current().picturesFolder();

    // The rack screen lays its grid out for cells of 100 x 85; its load
    // prepares this screen (Init, User_Login).
    Form_Rack::preset_width = 100;
    Form_Rack::preset_height = 85;
    Form_Rack& rack = Forms::get<Form_Rack>();
    // The rack's save picture is hidden while this screen is in use.
    rack.img_save->hide();

    // The value labels are emptied before the rack appears, so no caption shows through.
    for (TransparentLabel* value : lbl_Scrn_Value)
        value->clear();
    rack.show();
}

// Without an installed camera there is nothing to close.
void Form_Test::Form_Unload()
{
    if (Camera* camera = Camera::installed())
        camera->close();
}

// These hooks are required by the rack screen but do nothing here.
void Form_Test::After_Login() {}
void Form_Test::Hibernate() {}
void Form_Test::ReActivate() {}
void Form_Test::User_Login() {}
void Form_Test::User_Logout() {}

// The order of these steps matters. Resize_Interface places the slot pictures before
// Rack_Refresh(true) measures them for the touch labels. The camera panel img_5 gets its picture
// before Init_Camera positions the video relative to it. The idle state is drawn last.
void Form_Test::Init()
{
    lbl_SwapView->clear();
    lbl_Capture->clear();
    Resize_Interface();
    Set_Colors();
    // The value labels take their gold lettering now: black would not be
    // read on the field buttons' dark strip. The touch labels frame their
    // pictures.
    Rack_Refresh(true);
    showImage(img_scrn_opt, QStringLiteral("panel_scrn_opt.jpg"));
    showImage(img_water_opt, QStringLiteral("panel_water_opt.jpg"));
    showImage(img_5, QStringLiteral("panel_camera.jpg"));
    Init_Camera();
    Set_Interface_State(kIdle);
}

void Form_Test::Set_Colors()
{
    // A widget paints its Window colour only when auto-fill is on, which is why it is turned on
    // here and in the constructor.
    QPalette p = palette();
    p.setColor(QPalette::Window, clr_Form_Back);
    setPalette(p);
    setAutoFillBackground(true);
    QPalette panel = frame_cat_pics->palette();
    panel.setColor(QPalette::Window, clr_Pos_Back);
    frame_cat_pics->setPalette(panel);
}

void Form_Test::Resize_Interface()
{
    const DisplayMetrics& m = DisplayMetrics::current();
    // The layout gets the display size in twips, the rack's right edge, the header height and the
    // station word. It returns the form rectangle, the rack's top, every control's place, and a
    // scale for the rating slots.
    SampleScreenLayout::Input in;
    in.twipsPerPixelX = m.twipsPerPixelX();
    in.twipsPerPixelY = m.twipsPerPixelY();
    in.displayWidthTwips = m.widthTwips();
    in.displayHeightTwips = m.heightTwips();
    in.rackRight = g_Rack_Right;
    in.headerHeightTwips = Form_Header::kHeight;
    in.station = station();
    const SampleScreenLayout::Result layout = SampleScreenLayout::compute(in);

    // The form rectangle is computed in twips and converted to pixels on each axis separately.
    setGeometry(m.toPixelsX(layout.formLeft), m.toPixelsY(layout.formTop), m.toPixelsX(layout.formWidth),
                m.toPixelsY(layout.formHeight));
    // Only the rack's vertical position changes; its x stays as it was.
    if (Form_Rack* rack = Forms::find<Form_Rack>())
        rack->move(rack->x(), m.toPixelsY(layout.rackTop));

    // The rating panel and the photographs show and hide with the sample.
    const QStringList governedByFlows = {QStringLiteral("frame_cat_pics"), QStringLiteral("img_color"),
                                         QStringLiteral("img_bottom")};
    // A control the layout names but this screen lacks is skipped. The three controls governed by
    // flows get their geometry but keep their visibility, which Quick_Show, Quick_Hide and
    // Load_Field_Pictures decide.
    for (const auto& [name, place] : layout.controls) {
        QWidget* control = findChild<QWidget*>(name);
        if (!control)
            continue;
        control->setGeometry(place.rect);
        if (!governedByFlows.contains(name))
            control->setVisible(place.visible);
    }
    // The panels go to the bottom of the stacking order after every re-layout, so the buttons
    // placed over them stay touchable.
    for (Picture* panel : {img_scrn_opt, img_water_opt, img_5})
        panel->lower();
    // The scale is stored because Load_Field_Pictures places each slot picture again with it.
    m_ratingScale = layout.ratingScale;
    placeRatingSlots();
    // The header's panel is given the width the same layout computed.
    Forms::get<Form_Header>().Resize_Panel(layout.headerPanelWidth);
}

namespace {
// Forwards a twips rectangle to the four-number placeTwips overload.
void placeTwips(QWidget* control, const QRectF& twips)
{
    placeTwips(control, twips.left(), twips.top(), twips.width(), twips.height());
}
} // namespace

void Form_Test::placeRatingSlots()
{
    for (int k = 0; k < kSlots; ++k) {
        // Each slot's frame, picture and touch rectangles come from its index and the current
        // scale, in twips relative to frame_cat_pics.
        const SampleScreenLayout::RatingSlot slot = SampleScreenLayout::ratingSlot(k, m_ratingScale);
        placeTwips(shp_pic[k], slot.frame);
        placeTwips(img_sub_opt[k], slot.picture);
        placeTwips(lbl_pic[k], slot.touch);
    }
}

QString Form_Test::imagePath(const QString& file)
{
    return g_Images_Dir + file;
}

void Form_Test::showImage(Picture* target, const QString& file)
{
    // The full path is the images folder followed by the file name.
    PictureCache::show(target, imagePath(file));
}

// ---- screen state and indicators ----

namespace {
// Bundles, for one kind of check, the file-name letter, pointers to this screen's picture and
// label, and a pointer to the rack's per-place grid array. One lookup then serves both screens.
struct Indicator {
    const char* letter;
    Picture* Form_Test::*image;
    TransparentLabel* Form_Test::*label;
    std::array<Picture*, Form_Rack::kPlaces> Form_Rack::*grid;
};

// Only "IMAGE", "VISUAL" and "SPAT" are known; any other word throws StationError.
Indicator indicatorOf(const QString& kind)
{
    if (kind == QLatin1String("IMAGE"))
        return {"p", &Form_Test::img_status_picture, &Form_Test::lbl_Status_Picture, &Form_Rack::img_sample_status_picture};
    if (kind == QLatin1String("VISUAL"))
        return {"s", &Form_Test::img_Status_Screen, &Form_Test::lbl_Status_Screen, &Form_Rack::img_sample_status_screen};
    if (kind == QLatin1String("SPAT"))
        return {"w", &Form_Test::img_Status_Water, &Form_Test::lbl_Status_Water, &Form_Rack::img_sample_status_water};
    throw StationError(QStringLiteral("There is no status indicator \"%1\".").arg(kind));
}

QString indicatorFile(const char* letter, const QString& state)
{
    // Letter "s" with state "done" gives "cs_s_done.jpg".
    return QStringLiteral("cs_") + QLatin1String(letter) + QLatin1Char('_') + state + QStringLiteral(".jpg");
}
} // namespace

void Form_Test::Set_Interface_State(const QString& state)
{
    // Any word other than "idle" or "off" leaves the screen untouched.
    if (state != kIdle && state != kOff)
        return;
    for (int i = 0; i < kFields; ++i) {
        // Field 3 in state "off" shows "bttn_ScrnField_3_off.jpg", and every rating text is
        // emptied.
        showImage(img_opt[i], QStringLiteral("bttn_ScrnField_%1_%2.jpg").arg(i).arg(state));
        lbl_Scrn_Value[i]->clear();
    }
    const QString& word = station();
    // With a sample open ("off"), the all-normal buttons show their "on" picture, for example
    // "bttn_Visual_on.jpg". Otherwise they show "idle".
    const QString button = state == kOff ? QStringLiteral("on") : kIdle;
    // The camera buttons and the Visual button belong to VISUAL and SCREENING stations. The Spat
    // button belongs to SPAT and SCREENING stations.
    if (isWord(word, {"VISUAL", "SCREENING"})) {
        showImage(img_take_pic, QStringLiteral("bttn_cam_pic_") + state + QStringLiteral(".jpg"));
        showImage(img_view, QStringLiteral("bttn_cam_view_") + state + QStringLiteral(".jpg"));
        showImage(img_Visual, QStringLiteral("bttn_Visual_") + button + QStringLiteral(".jpg"));
    }
    if (isWord(word, {"SPAT", "SCREENING"}))
        showImage(img_Spat, QStringLiteral("bttn_Spat_") + button + QStringLiteral(".jpg"));
    // Opening a sample ("off") resets all three indicators to "ready", and "idle" sets them to
    // "done". Only this screen's labels and pictures change; the rack's grid pictures are left
    // alone.
    const QString t = state == kOff ? kReady : kDone;
    for (const char* kind : {"VISUAL", "SPAT", "IMAGE"}) {
        const Indicator ind = indicatorOf(QLatin1String(kind));
        (this->*ind.label)->Tag = t;
        showImage((this->*ind.image), indicatorFile(ind.letter, t));
    }
}

void Form_Test::Toggle_Status(const QString& kind)
{
    // Without an open position nothing flips.
    if (g_Active_Pos == -1)
        return;
    const Indicator ind = indicatorOf(kind);
    TransparentLabel* tagLabel = this->*ind.label;
    Picture* image = this->*ind.image;
    // Any Tag other than "ready", including an empty one, becomes "ready". Only "ready" becomes
    // "done".
    tagLabel->Tag = tagLabel->Tag == kReady ? kDone : kReady;
    showImage(image, indicatorFile(ind.letter, tagLabel->Tag));

    Form_Rack& rack = Forms::get<Form_Rack>();
    // The grid picture at the open place takes the same Tag and the very file this screen now
    // shows. at() throws when the open position is past the rack's places.
    Picture* grid = (rack.*ind.grid).at(static_cast<std::size_t>(g_Active_Pos));
    grid->Tag = tagLabel->Tag;
    PictureCache::show(grid, image->picturePath());
    // The rack then recounts or redraws its status from the grid Tags.
    rack.lbl_status_update();
}

void Form_Test::lbl_Status_Screen_Click()
{
    // The toggle must run first, because recordCheck reads the label's new Tag.
    Toggle_Status(QStringLiteral("VISUAL"));
    recordCheck(QStringLiteral("VISUAL"));
}

void Form_Test::lbl_Status_Water_Click()
{
    Toggle_Status(QStringLiteral("SPAT"));
    recordCheck(QStringLiteral("SPAT"));
}

// The technician's own check goes into the open record, so the save takes
// it (and the save question asks about it) like a rating.
void Form_Test::recordCheck(const QString& kind)
{
    // A touch with no Screen record open changes only the indicators.
    Screen* record = openRecord();
    if (!record)
        return;
    // "done" is stored as 0; "ready", or anything else, is stored as -1.
    const std::int16_t state = (this->*indicatorOf(kind).label)->Tag == kDone ? 0 : -1;
    // Any kind other than "VISUAL" is stored under "SPAT".
    record->Set_Status(kind == QLatin1String("VISUAL") ? kind : QStringLiteral("SPAT"), state);
}

// ---- the open sample ----

RackPositions* Form_Test::openPosition() const
{
    // A negative position, or no current rack, means no sample is open.
    if (g_Active_Pos < 0 || !g_Current_Rack.exists())
        return nullptr;
    const auto& positions = g_Current_Rack->Pos;
    // A position index past the rack's list also yields nullptr instead of reading out of range.
    if (static_cast<std::size_t>(g_Active_Pos) >= positions.size())
        return nullptr;
    // The pointer stays owned by the rack's position entry; callers must not keep it past changes
    // to that list.
    return positions[static_cast<std::size_t>(g_Active_Pos)].get();
}

Screen* Form_Test::openRecord() const
{
    RackPositions* position = openPosition();
    // A position whose record is not a Screen counts as no record.
    return position ? dynamic_cast<Screen*>(position->Rec.get()) : nullptr;
}

bool Form_Test::Process_Sample(std::int16_t, const QVariant&, const QString& sStatus)
{
    // The index and the sample identifier are not used; the result is true only for a non-empty
    // status.
    return !sStatus.isEmpty();
}

void Form_Test::Quick_Show(std::int16_t Index)
{
    // The interface goes to "off" first, so every indicator starts at "ready" and each
    // Toggle_Status below flips it to "done".
    Set_Interface_State(kOff);
    Screen* record = openRecord();
    if (!record)
        throw StationError(QStringLiteral("Place %1 holds no screening test to show.").arg(g_Active_Pos + 1));
    Form_Rack& rack = Forms::get<Form_Rack>();
    const auto place = static_cast<std::size_t>(Index);
    // A negative Index converts to a huge unsigned value, so it is refused here just like one past
    // kPlaces.
    if (place >= static_cast<std::size_t>(Form_Rack::kPlaces))
        throw StationError(QStringLiteral("There is no place %1 on the rack.").arg(Index + 1));

    // A record holding work the database has not received (ratings or a
    // photograph given after a save) is never read over: the stored
    // results are read again only into a record with nothing unsaved.
    if (!record->wasViewed && !record->isChanged()) {
        record->Get_Current_Results();
        // A stored status of 0 or more marks that check done. The picture check is also flipped
        // when the rack hides this place's picture indicator.
        if (record->status_Image >= 0 || rack.img_sample_status_picture[place]->isHidden())
            Toggle_Status(QStringLiteral("IMAGE"));
        if (record->status_Visual >= 0)
            Toggle_Status(QStringLiteral("VISUAL"));
        if (record->status_Spat >= 0)
            Toggle_Status(QStringLiteral("SPAT"));
    }
    // Each rating text is read from the record by its button's field Tag.
    for (int i = 0; i < kFields; ++i)
        lbl_Scrn_Value[i]->setText(record->Get_Rating_String(img_opt[i]->Tag));

    // The indicators show what the grid shows for this place; a grid icon
    // that was never drawn leaves the indicator's own state picture.
    const std::pair<Picture*, Picture*> copies[] = {{rack.img_sample_status_screen[place], img_Status_Screen},
                                                    {rack.img_sample_status_water[place], img_Status_Water},
                                                    {rack.img_sample_status_picture[place], img_status_picture}};
    for (const auto& [grid, own] : copies) {
        if (grid->hasPicture())
            PictureCache::show(own, grid->picturePath());
    }
    // The picture indicator shows or hides exactly as the rack's indicator for this place does.
    img_status_picture->setVisible(!rack.img_sample_status_picture[place]->isHidden());
    Show_Sample_Images();
}

void Form_Test::Quick_Hide()
{
    // Hides the rating panel and both photographs, but leaves the indicators and field buttons as
    // they are.
    frame_cat_pics->hide();
    img_color->hide();
    img_bottom->hide();
}

void Form_Test::Rack_OnClick()
{
    // A touch on the rack closes the panels and returns the buttons and indicators to idle.
    Quick_Hide();
    Set_Interface_State(kIdle);
}

bool Form_Test::Rack_Refresh(bool bIsStartUp)
{
    for (TransparentLabel* value : lbl_Scrn_Value) {
        value->clear();
        // Every value label is emptied and given 10-point bold Eurostile in gold.
        Set_Font_Style(value, QString(), QStringLiteral("Eurostile"), 10, true, clr_Gold);
    }
    const DisplayMetrics& m = DisplayMetrics::current();
    for (int k = 0; k < kSlots; ++k) {
        // Slot pictures are unstretched here; Load_Field_Pictures stretches the ones it fills.
        img_sub_opt[k]->setStretch(false);
        if (bIsStartUp) {
            const QRect p = img_sub_opt[k]->geometry();
            // Only at start-up, each touch label is sized from its picture: moved up and left by
            // kTouchMargin and grown by kTouchGrowth, all in twips, so the touch area surrounds
            // the picture.
            placeTwips(lbl_pic[k], m.toTwipsX(p.left()) - SampleScreenLayout::kTouchMargin,
                       m.toTwipsY(p.top()) - SampleScreenLayout::kTouchMargin,
                       m.toTwipsX(p.width()) + SampleScreenLayout::kTouchGrowth,
                       m.toTwipsY(p.height()) + SampleScreenLayout::kTouchGrowth);
        }
    }
    // Always reports success.
    return true;
}

void Form_Test::On_AfterSave()
{
    RackPositions* position = openPosition();
    // The screen goes idle only when the open position ended as DONE or PENDING.
    if (position && isWord(position->Status, {"DONE", "PENDING"}))
        Set_Interface_State(kIdle);
}

// ---- saving ----

bool Form_Test::AllSaved()
{
    // Counts finished positions from the front and stops at the first unfinished one. A position
    // counts when its record is DONE, PENDING or empty; a missing record does not count. DONE,
    // NEW, DONE stops after the second position with 1 ≠ 3, so the result is false. An empty rack
    // gives 0 == 0, which is true.
    const auto& positions = g_Current_Rack->Pos;
    std::size_t finished = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const TestRecord* record = positions[i]->Rec.get();
        if (record && (isWord(record->Status, {"DONE", "PENDING"}) || record->isEmpty))
            ++finished;
        if (finished != i + 1)
            break;
    }
    return finished == g_Current_Rack->Pos.size();
}

std::int16_t Form_Test::Save_Results()
{
    // The rating panel and photographs close before saving.
    Quick_Hide();
    Form_Rack& rack = Forms::get<Form_Rack>();
    const Employee& employee = *g_Current_Employee;
    // RackSave gets the employee, a per-record saver that asks through Save_Screen_Asking with
    // this screen as parent, and a digest of the reference pictures in the images folder.
    const RackSave save(
        employee,
        [this, &employee](Screen& record, FoundBeforeSave& found) {
            return Save_Screen_Asking(record, employee.Emp_Num, employee.Station, this, &found);
        },
        ReferencePictures::digest(g_Images_Dir));
    // The callback receives a position index. It re-initialises that rack place, and it closes the
    // open sample when that place became DONE.
    const RackSaveOutcome outcome = save.run(g_Current_Rack->Pos, [&rack](std::size_t i) {
        rack.Init_Rack_Position(static_cast<std::int16_t>(i));
        if (static_cast<std::int16_t>(i) == g_Active_Pos && g_Current_Rack->Pos[i]->Status == QLatin1String("DONE"))
            g_Active_Pos = -1;
    });
    // With no sample open (the open one is finished) the fields and codes
    // of the last one can no longer be touched: the screen goes idle.
    if (outcome.failures == 0 || g_Active_Pos == -1)
        Set_Interface_State(kIdle);
    // The cause of an early stop prefixes only the "not saved" message.
    const QString stopReason = outcome.stop == RackSaveOutcome::Stop::Unreachable
        ? QStringLiteral("The laboratory database cannot be reached. ")
        : outcome.stop == RackSaveOutcome::Stop::NoAnswerInTime
        ? QStringLiteral("The laboratory database did not answer in time. ")
        : QString();
    QStringList said;
    // The link-broken, no-answer and gave-up cases share this ending, since in each of them the
    // storing is uncertain.
    const QString inDoubtEnd = QStringLiteral("; whether they were stored is not known, so their ratings are kept "
                                              "and go again with the next save.");
    if (!outcome.inDoubt.isEmpty())
        said << QStringLiteral("The link to the laboratory database broke while the results of %1 were being saved")
                        .arg(outcome.inDoubt.join(QStringLiteral(", ")))
                + inDoubtEnd;
    if (!outcome.unanswered.isEmpty())
        said << QStringLiteral("The laboratory database did not answer in time while the results of %1 were being "
                               "saved")
                        .arg(outcome.unanswered.join(QStringLiteral(", ")))
                + inDoubtEnd;
    if (!outcome.givenUp.isEmpty())
        said << QStringLiteral("The station stopped waiting for the laboratory database while the results of %1 "
                               "were being saved")
                        .arg(outcome.givenUp.join(QStringLiteral(", ")))
                + inDoubtEnd;
    if (!outcome.refused.isEmpty())
        said << QStringLiteral("The laboratory database refused these results; their ratings are kept for the "
                               "next save:\r\n")
                + outcome.refused.join(QStringLiteral("\r\n"));
    if (!outcome.notSaved.isEmpty()) {
        said << stopReason
                + QStringLiteral("The results of %1 were not saved; their ratings are kept for the next save.")
                      .arg(outcome.notSaved.join(QStringLiteral(", ")));
    }
    // The messages are joined with a blank line between them; with nothing to say, no dialog
    // opens.
    if (!said.isEmpty())
        Dialogs::current().message(said.join(QStringLiteral("\r\n\r\n")), EventGuard::title(), this);
    // The caller receives the count of samples not saved.
    return outcome.failures;
}

// ---- rating panel ----

void Form_Test::img_opt_Click(std::int16_t Index)
{
    // With no sample open, the previous button is reset to 0 and nothing is drawn.
    if (g_Active_Pos == -1) {
        g_Prev_Opt = 0;
        return;
    }
    if (Index < 0 || Index >= kFields)
        return;
    g_Cur_Opt = Index;
    // The previously chosen button gets its off picture back before the new one lights. Going from
    // 2 to 5 shows "bttn_ScrnField_2_off.jpg", then "bttn_ScrnField_5_on.jpg".
    if (g_Prev_Opt >= 0 && g_Prev_Opt < kFields)
        showImage(img_opt[g_Prev_Opt], QStringLiteral("bttn_ScrnField_%1_off.jpg").arg(g_Prev_Opt));
    Show_Field_Options(g_Cur_Opt);
    showImage(img_opt[g_Cur_Opt], QStringLiteral("bttn_ScrnField_%1_on.jpg").arg(g_Cur_Opt));
    g_Prev_Opt = g_Cur_Opt;
    if (Screen* record = openRecord())
        lbl_Scrn_Value[g_Cur_Opt]->setText(record->Get_Rating_String(img_opt[g_Cur_Opt]->Tag));
}

void Form_Test::lbl_Scrn_Value_Click(std::int16_t Index)
{
    // A touch on a value label acts exactly like a touch on its field button.
    img_opt_Click(Index);
}

void Form_Test::Show_Field_Options(std::int16_t i)
{
    // The panel is hidden first, so any early return below leaves it closed.
    frame_cat_pics->hide();
    Screen* record = openRecord();
    if (g_Active_Pos == -1 || !record || i < 0 || i >= kFields)
        return;
    g_Rating_Field = img_opt[i]->Tag;
    Load_Field_Pictures(img_opt[i]->Tag);
    // This uses g_Cur_Opt, which equals i when called from img_opt_Click. Mark_Picture ignores a
    // stored value outside 0 to kSlots-1.
    Mark_Picture(record->Field_Value_Get(img_opt[g_Cur_Opt]->Tag), true);
}

void Form_Test::Load_Field_Pictures(const QString& name)
{
    frame_cat_pics->hide();
    const QStringList entries = RatingFields::pictures(name);
    // A field with no pictures, or whose first entry is empty, leaves the panel hidden.
    if (entries.isEmpty() || entries.first().isEmpty())
        return;
    Screen* record = openRecord();
    if (!record)
        return;
    // Every slot is hidden first, so a field with fewer pictures than kSlots shows no leftovers
    // from the last field.
    for (int k = 0; k < kSlots; ++k) {
        img_sub_opt[k]->hide();
        lbl_pic[k]->hide();
        shp_pic[k]->hide();
    }
    for (int j = 0; j < entries.size() && j < kSlots; ++j) {
        // An empty entry clears its slot's picture and Tag and leaves the slot hidden.
        if (entries[j].isEmpty()) {
            img_sub_opt[j]->clear();
            img_sub_opt[j]->Tag.clear();
            continue;
        }
        const QString path = imagePath(entries[j]);
        // A picture missing from the installation leaves its slot empty
        // (logged); the technician can still touch the slot.
        showImage(img_sub_opt[j], entries[j]);
        img_sub_opt[j]->setStretch(true);
        placeTwips(img_sub_opt[j], SampleScreenLayout::ratingSlot(j, m_ratingScale).picture);
        // The Tag keeps the full path of the reference picture.
        img_sub_opt[j]->Tag = path;
        img_sub_opt[j]->show();
        lbl_pic[j]->show();
        shp_pic[j]->show();
        // The frame is sent under, and the touch label raised above, the picture, so the touch
        // lands on the label.
        shp_pic[j]->lower();
        lbl_pic[j]->raise();
    }
    // Re-applying the stored value marks the current rating. It also writes that value back and
    // sets the record's Edited flag.
    lbl_pic_Click(record->Field_Value_Get(g_Rating_Field));
    frame_cat_pics->show();
    frame_cat_pics->raise();
}

void Form_Test::lbl_pic_Click(std::int16_t Index)
{
    Screen* record = openRecord();
    if (!record)
        return;
    // Edited is set on every touch with a record open, even for an index outside the slots.
    record->Edited = true;
    // The field is the current button's Tag, not g_Rating_Field.
    const QString field = img_opt[g_Cur_Opt]->Tag;
    for (int k = 0; k < kSlots; ++k) {
        // Only the touched slot is written and marked; every other slot is unmarked. An
        // out-of-range index therefore unmarks all of them and writes nothing.
        if (k == Index) {
            // The record (and its journal) takes the rating before the
            // panel marks it: a rating that could not be kept is not shown.
            record->Field_Value_Set(field, Index);
            Mark_Picture(static_cast<std::int16_t>(k), true);
            lbl_Scrn_Value[g_Cur_Opt]->setText(record->Get_Rating_String(field));
        } else {
            Mark_Picture(static_cast<std::int16_t>(k), false);
        }
    }
}

void Form_Test::Mark_Picture(std::int16_t k, bool on)
{
    if (k < 0 || k >= kSlots)
        return;
    // Only the fill changes, to gold or grey; the border stays grey.
    shp_pic[k]->setFillColor(on ? clr_Gold : kFrameGrey);
}

void Form_Test::img_Visual_Click()
{
    setGroupNormal(QStringLiteral("VISUAL"));
}

void Form_Test::img_Spat_Click()
{
    setGroupNormal(QStringLiteral("SPAT"));
}

void Form_Test::setGroupNormal(const QString& group)
{
    Screen* record = openRecord();
    // Nothing happens without an open sample record.
    if (g_Active_Pos == -1 || !record)
        return;
    // The record sets every field of the group to normal, then Quick_Show redraws the texts and
    // indicators.
    record->SetValues(group, true);
    Quick_Show(g_Active_Pos);
    // Quick_Show left the indicator "ready": the flip marks the check done.
    Toggle_Status(group);
    recordCheck(group);
}

// ---- cameras and photographs ----

void Form_Test::Init_Camera()
{
    // Only VISUAL and SCREENING stations use a camera.
    if (!isWord(station(), {"VISUAL", "SCREENING"}))
        return;
    // The backend named in the settings is installed once; later calls reuse it.
    if (!Camera::installed())
        Camera::install(CameraBackends::create(Settings::current().cameraBackend, Settings::current().cameraDevices));
    Camera& camera = *Camera::installed();
    camera.open();
    // The live video sits 8 pixels right of and 96 pixels below the camera panel's corner, so it
    // must follow that panel's placement.
    VideoPortal1->move(img_5->x() + 8, img_5->y() + 96);
    camera.attachView(VideoPortal1);
    const int r0 = camera.selectCamera(0);
    const int r1 = camera.selectCamera(1);
    // A result of 0 from either selection brings up the message.
    if (r0 == 0 || r1 == 0)
        Dialogs::current().message(QStringLiteral("Unable to connect to any QuickCam camera"), EventGuard::title(), this);
}

void Form_Test::lbl_SwapView_Click()
{
    // The view cycles between 0 and 1: from 1 it goes to 2, which wraps to 0.
    g_Swap_View = static_cast<std::int16_t>(g_Swap_View + 1);
    if (g_Swap_View > 1)
        g_Swap_View = 0;
    if (Camera* camera = Camera::installed())
        camera->selectCamera(g_Swap_View);
}

QString Form_Test::Image_File_Name(const QString& view, const QString& sampleId) const
{
    // The path is built under the image share folder from the view and sample identifier.
    return SampleImages::photographPath(Settings::current().imageShareFolder(), view, sampleId);
}

bool Form_Test::Capture_Images()
{
    // The camera and the open position are passed as they are and may be null; m_capture reports
    // why when nothing was taken.
    return m_capture.take(Camera::installed(), openPosition());
}

void Form_Test::lbl_Capture_Click()
{
    // With no open sample a capture touch does nothing.
    if (g_Active_Pos == -1)
        return;
    const bool taken = Capture_Images();
    // Whatever was stored shows at once.
    Show_Sample_Images();
    if (!taken) {
        // Said, so a sample is not put away without its photographs (a
        // missing or read-only image share, a camera that is gone).
        if (!m_capture.failure().isEmpty()) {
            const RackPositions* position = openPosition();
            // The sample is named by its trimmed description, or by g_Active_Sample when no
            // position is open.
            const QString sample = TextRules::trimBlanks(position ? position->Sample_Desc : g_Active_Sample);
            Dialogs::current().message(
                QStringLiteral("The photographs of sample %1 were not taken: %2").arg(sample, m_capture.failure()),
                EventGuard::title(), this);
        }
        return;
    }
    Form_Rack& rack = Forms::get<Form_Rack>();
    Picture* grid = rack.img_sample_status_picture.at(static_cast<std::size_t>(g_Active_Pos));
    const QString done = imagePath(indicatorFile("p", kDone));
    PictureCache::show(grid, done);
    PictureCache::show(img_status_picture, done);
    // The grid Tag is set to done directly, so the rack sees the photograph check done whichever
    // branch runs below.
    grid->Tag = kDone;
    if (Screen* record = openRecord())
        record->Set_Status(QStringLiteral("IMAGE"), 0);
    // A second capture in the same opening keeps the check done.
    if (lbl_Status_Picture->Tag == kReady)
        Toggle_Status(QStringLiteral("IMAGE"));
    else
        rack.lbl_status_update();
    // The done picture is shown again after the toggle or rack update, so whatever those calls
    // drew, both end on it.
    PictureCache::show(grid, done);
    PictureCache::show(img_status_picture, done);
}

namespace {
// A stored photograph, decoded straight to the size it is shown at (the
// JPEG decoder scales while decoding, which is several times faster than
// decoding the whole picture). Missing or unreadable: the area stays empty.
void showPhotograph(Picture* target, const QString& path, QSize size)
{
    // An empty path or a missing file leaves the area as it is.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QImageReader reader(path);
    // The image is decoded straight to the given size, which sets both its width and height.
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcTesting).noquote() << "photograph" << path << "cannot be read:" << reader.errorString();
        return;
    }
    // The path is handed over with the pixels, so the picture can report where it came from.
    target->showPicture(QPixmap::fromImage(image), path);
}
} // namespace

void Form_Test::Show_Sample_Images()
{
    // Photographs are shown only for an open sample.
    if (g_Active_Pos == -1)
        return;
    // Both areas are cleared first, so a missing photograph leaves an empty area instead of the
    // last sample's picture.
    img_bottom->clearPicture();
    img_color->clearPicture();
    img_bottom->setStretch(true);
    img_color->setStretch(true);
    RackPositions* position = openPosition();
    // Without a position the description is empty, and the path built from it then leads to no
    // photograph.
    const QString description = position ? position->Sample_Desc : QString();
    // The layout sizes the photographs (smaller on a narrow display).
    const QSize size = img_bottom->size();
    showPhotograph(img_bottom, Image_File_Name(QStringLiteral("BOTTOM"), description), size);
    showPhotograph(img_color, Image_File_Name(QStringLiteral("COLOR"), description), size);
    img_bottom->show();
    img_color->show();
    // Both are set to that same size after being shown, so the two photographs match.
    img_bottom->resize(size);
    img_color->resize(size);
}
