#include "racks/form_rack.h"

#include "common/clock.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/textrules.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "racks/status_restore.h"
#include "racks/work_restore.h"
#include "shell/employee.h"
#include "shell/font_style.h"
#include "shell/form_header.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
#include "shell/shell_pictures.h"
#include "testing/form_testing.h"

#include <QDir>
#include <QLocale>
#include <QLoggingCategory>
#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcRackScreen, "station.rackscreen")

namespace {

// Design values of the controls the grid layout does not move, pixels.
constexpr QRect kPriorityAll{16, 16, 42, 42};
constexpr int kPriorityTop = 16;
constexpr std::array<int, 4> kPriorityDesignLefts{72, 128, 184, 240}; // retest, rush, urgent, critical
constexpr QRect kPointer{11, 76, 14, 13};
constexpr QRect kRackDesc{24, 80, 297, 33};
constexpr int kPriorityButtonSize = 42;

const QString kReady = QStringLiteral("READY");
const QString kDone = QStringLiteral("DONE");
const QString kNavTags[3] = {QStringLiteral("PREV"), QStringLiteral("NEXT"), QStringLiteral("FIND")};

template <class T>
T* named(QWidget* parent, const QString& name)
{
    auto* control = new T(parent);
    control->setObjectName(name);
    return control;
}

// A picture of the station's pictures folder (the settings' folder until
// the testing screen has named it).
QString picture(const QString& name)
{
    if (g_Images_Dir.isEmpty())
        return ShellPictures::path(name);
    return QDir(g_Images_Dir).filePath(name);
}

void setForeColour(QWidget* control, const QColor& colour)
{
    QPalette p = control->palette();
    p.setColor(QPalette::WindowText, colour);
    control->setPalette(p);
}

// The back colour of a box: drawn opaque under its transparent fill pattern.
void setBackColour(Shape* shape, const QColor& colour)
{
    shape->setTransparentFill(false);
    shape->setFillColor(colour);
}

Form_Test& testing()
{
    return Forms::get<Form_Test>();
}

// What a refused "GET" tells the technician: the database's answer (who
// holds the rack, and where), else the holder it named.
QString refusalText(const Rack& rack)
{
    if (!TextRules::trimBlanks(rack.Rack_Status).isEmpty())
        return rack.Rack_Status;
    const QString user = TextRules::trimBlanks(rack.Curr_User.toString());
    if (!user.isEmpty())
        return QStringLiteral("Rack %1 is in use by employee %2 at %3").arg(rack.Rack_Desc, user, rack.Curr_Station);
    return QStringLiteral("Rack %1 could not be acquired.").arg(rack.Rack_Desc);
}

} // namespace

Form_Rack::Form_Rack()
    : QWidget(nullptr, Qt::FramelessWindowHint)
    , m_unsaved(this, [this] { img_save->loadPicture(picture(QStringLiteral("bttn_save_idle.jpg"))); })
{
    setObjectName(QStringLiteral("Form_Rack"));
    rack_width = preset_width;
    rack_height = preset_height;
    shp_rackPanel = named<Shape>(this, QStringLiteral("shp_rackPanel"));
    shp_holder[0] = named<Shape>(this, QStringLiteral("shp_holder_0"));
    shp_holder[0]->Tag = QStringLiteral("RACK");
    shp_ActiveWO = named<Shape>(this, QStringLiteral("shp_ActiveWO"));
    for (int i = 0; i < kPlaces; ++i) {
        const QString n = QString::number(i);
        shp_sample[i] = named<Shape>(this, QStringLiteral("shp_sample_") + n);
        lbl_sample[i] = named<TransparentLabel>(this, QStringLiteral("lbl_sample_") + n);
        lbl_sample[i]->setText(QStringLiteral("Sample_ID"));
        // The work order stands on the caption's second line; the target
        // weight is written in the first line's band, so the work order is
        // kept a little lower to leave the weight room.
        lbl_sample[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        lbl_sample[i]->setContentsMargins(0, 8, 0, 0);
        lbl_Info[i] = named<TransparentLabel>(this, QStringLiteral("lbl_Info_") + n);
        lbl_Info[i]->setText(QStringLiteral("INFO"));
        lbl_Info[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        lbl_Result[i] = named<TransparentLabel>(this, QStringLiteral("lbl_Result_") + n);
        lbl_Result[i]->setText(QStringLiteral("RESULT"));
        lbl_Result[i]->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        img_sample_status_screen[i] = named<Picture>(this, QStringLiteral("img_sample_status_screen_") + n);
        img_sample_status_water[i] = named<Picture>(this, QStringLiteral("img_sample_status_water_") + n);
        img_sample_status_picture[i] = named<Picture>(this, QStringLiteral("img_sample_status_picture_") + n);
    }
    for (int i = 0; i < 3; ++i) {
        bttn_Nav[i] = named<Picture>(this, QStringLiteral("bttn_Nav_") + QString::number(i));
        bttn_Nav[i]->Tag = kNavTags[i];
    }
    img_Priority = named<Picture>(this, QStringLiteral("img_Priority"));
    img_Priority->Tag = QStringLiteral("PRIORITY");
    img_Priority->setToolTip(QStringLiteral("Find all outstanding racks"));
    img_retest = named<Picture>(this, QStringLiteral("img_retest"));
    img_retest->Tag = QStringLiteral("RETEST");
    img_retest->setToolTip(QStringLiteral("Find racks containing retests"));
    img_rush = named<Picture>(this, QStringLiteral("img_rush"));
    img_rush->Tag = QStringLiteral("RUSH");
    img_rush->setToolTip(QStringLiteral("Find racks containing rush samples"));
    img_urgent = named<Picture>(this, QStringLiteral("img_urgent"));
    img_urgent->Tag = QStringLiteral("URGENT");
    img_urgent->setToolTip(QStringLiteral("Find racks containing urgent (samples older than 48hours) samples"));
    img_critical = named<Picture>(this, QStringLiteral("img_critical"));
    img_critical->Tag = QStringLiteral("CRITICAL");
    img_critical->setToolTip(
        QStringLiteral("Find racks containing critical (samples that have a severe result) samples"));
    lbl_rackDesc = named<TransparentLabel>(this, QStringLiteral("lbl_rackDesc"));
    lbl_rackDesc->setText(QStringLiteral("RACK_DESC"));
    lbl_rackDesc->setWordWrap(false);
    lbl_RackDate = named<TransparentLabel>(this, QStringLiteral("lbl_RackDate"));
    lbl_RackDate->setText(QStringLiteral("Rack Date"));
    lbl_RackDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_RackDate->setWordWrap(false);
    lbl_RackStatus = named<TransparentLabel>(this, QStringLiteral("lbl_RackStatus"));
    lbl_RackStatus->setText(QStringLiteral("Rack_Status"));
    lbl_RackHolder = named<TransparentLabel>(this, QStringLiteral("lbl_RackHolder"));
    lbl_RackHolder->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_RackHolder->hide();
    img_ptr = named<Picture>(this, QStringLiteral("img_ptr"));
    lbl_ActiveWo = named<TransparentLabel>(this, QStringLiteral("lbl_ActiveWo"));
    img_save = named<Picture>(this, QStringLiteral("img_save"));
    img_Exit = named<Picture>(this, QStringLiteral("img_Exit"));
    lbl_exit = named<TransparentLabel>(this, QStringLiteral("lbl_exit"));
    Active_Priority_Button = img_Priority;

    // Designed places of the controls the layout leaves where they are.
    img_Priority->setGeometry(kPriorityAll);
    const std::array<Picture*, 4> priorities{img_retest, img_rush, img_urgent, img_critical};
    for (int k = 0; k < 4; ++k)
        priorities[k]->setGeometry(kPriorityDesignLefts[k], kPriorityTop, kPriorityButtonSize, kPriorityButtonSize);
    img_ptr->setGeometry(kPointer);
    lbl_rackDesc->setGeometry(kRackDesc);

    for (int i = 0; i < kPlaces; ++i) {
        const auto index = static_cast<std::int16_t>(i);
        EventGuard::connect(lbl_sample[i], &TransparentLabel::clicked, this, "lbl_sample_Click",
                            [this, index] { lbl_sample_Click(index); });
        EventGuard::connect(lbl_Info[i], &TransparentLabel::clicked, this, "lbl_Info_Click",
                            [this, index] { lbl_Info_Click(index); });
        EventGuard::connect(lbl_Result[i], &TransparentLabel::clicked, this, "lbl_Result_Click",
                            [this, index] { lbl_Result_Click(index); });
        EventGuard::connect(img_sample_status_screen[i], &Picture::clicked, this, "img_sample_status_screen_Click",
                            [this, index] { img_sample_status_screen_Click(index); });
        EventGuard::connect(img_sample_status_water[i], &Picture::clicked, this, "img_sample_status_water_Click",
                            [this, index] { img_sample_status_water_Click(index); });
        EventGuard::connect(img_sample_status_picture[i], &Picture::clicked, this, "img_sample_status_picture_Click",
                            [this, index] { img_sample_status_picture_Click(index); });
    }
    for (int i = 0; i < 3; ++i) {
        const auto index = static_cast<std::int16_t>(i);
        EventGuard::connect(bttn_Nav[i], &Picture::clicked, this, "bttn_Nav_Click",
                            [this, index] { bttn_Nav_Click(index); });
    }
    EventGuard::connect(img_Priority, &Picture::clicked, this, "img_Priority_Click", [this] { img_Priority_Click(); });
    EventGuard::connect(img_retest, &Picture::clicked, this, "img_retest_Click", [this] { img_retest_Click(); });
    EventGuard::connect(img_rush, &Picture::clicked, this, "img_rush_Click", [this] { img_rush_Click(); });
    EventGuard::connect(img_urgent, &Picture::clicked, this, "img_urgent_Click", [this] { img_urgent_Click(); });
    EventGuard::connect(img_critical, &Picture::clicked, this, "img_critical_Click", [this] { img_critical_Click(); });
    EventGuard::connect(img_save, &Picture::clicked, this, "img_save_Click", [this] { img_save_Click(); });
    // The exit picture asks like its label does: leaving never drops edits
    // without the question.
    EventGuard::connect(img_Exit, &Picture::clicked, this, "lbl_exit_Click", [this] { lbl_exit_Click(); });
    EventGuard::connect(lbl_exit, &TransparentLabel::clicked, this, "lbl_exit_Click", [this] { lbl_exit_Click(); });
}

void Form_Rack::Form_Load()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    Form_Header& header = Forms::get<Form_Header>();

    // 1.-3.
    Active_Priority_Button = img_Priority;
    if (rack_width == 0) {
        rack_width = 115;
        rack_height = 90;
    }
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, clr_Form_Back);
    setPalette(back);
    g_Rating_Field.clear();
    g_Prev_Opt = 0;
    g_Swap_View = 0;
    g_Active_Pos = -1;

    // The screen fills the display below the header. It is sized before the
    // grid is laid out, as the exit button is placed from its height.
    setGeometry(0, header.height(), metrics.pixelSize().width(), metrics.pixelSize().height() - header.height());

    // 4. Grid, heading, colours. A display too short for the asked cells
    // gets smaller ones, so the save button stays on the screen.
    const QSize cell = RackGridLayout::fittedCell(QSize(rack_width, rack_height), height());
    rack_width = static_cast<std::int16_t>(cell.width());
    rack_height = static_cast<std::int16_t>(cell.height());
    Resize_Rack();
    Show_Rack_Info();
    for (std::int16_t i = 0; i < kPlaces; ++i)
        Init_Rack_Position(i);
    shp_rackPanel->setTransparentFill(false);
    shp_rackPanel->setFillColor(clr_Panel_Fill);
    shp_rackPanel->setBorderColor(clr_Panel_Border);
    for (Shape* holder : shp_holder) {
        const bool rack = holder->Tag == QLatin1String("RACK");
        holder->setBorderColor(rack ? QColor(71, 80, 91) : clr_Panel_Border);
        setBackColour(holder, rack ? clr_Grey : clr_Blue);
    }
    shp_ActiveWO->setBorderWidth(3);
    shp_ActiveWO->setBorderColor(clr_Panel_Border);
    setBackColour(shp_ActiveWO, clr_Panel_Fill);
    shp_ActiveWO->hide();
    lbl_rackDesc->clear();
    lbl_RackDate->clear();
    lbl_RackStatus->clear();
    lbl_ActiveWo->hide();
    Set_Font_Style(lbl_ActiveWo, QString(), QStringLiteral("Eurostile"), 18, true, clr_Gold);

    for (int i = 0; i < 3; ++i)
        bttn_Nav[i]->loadPicture(picture(QStringLiteral("bttn_nav_") + kNavTags[i] + QStringLiteral(".jpg")));
    img_Priority->loadPicture(picture(QStringLiteral("bttn_PRIORITY.gif")));
    img_ptr->loadPicture(picture(QStringLiteral("rack_ptr.jpg")));
    img_ptr->hide();
    img_save->loadPicture(picture(QStringLiteral("bttn_save_idle.jpg")));
    img_Exit->loadPicture(picture(QStringLiteral("bttn_exit.jpg")));
    setNavVisible(false, false, false);

    // 5.-6.
    g_Priority_Filter.clear();
    Form_Test& test = testing();
    test.Init();
    test.User_Login();

    // 7. With no rack loaded, NEXT takes the first outstanding rack. A rack
    // that cannot be read is said, and the session opens all the same on an
    // empty rack, from which FIND searches again.
    if (!EventGuard::run("bttn_Nav_Click", [this] { bttn_Nav_Click(kNext); }))
        setNavVisible(false, false, true);

    // 9.-10. (8. is done above.)
    const std::array<Picture*, 4> priorities{img_retest, img_rush, img_urgent, img_critical};
    for (int k = 0; k < 4; ++k)
        Priority_Lefts[k] = priorities[k]->x();
    Refresh_Priority();

    // 11.
    Set_Font_Style(lbl_RackStatus, QString(), QStringLiteral("Eurostile"), 12, false, clr_Gold);
    Set_Font_Style(lbl_RackHolder, QString(), QStringLiteral("Arial"), 12, true, clr_Gold);
    const int stationSize = header.lbl_Station->font().pointSize();
    Set_Font_Style(lbl_rackDesc, QString(), QStringLiteral("Arial Black"),
                   static_cast<std::int16_t>(TextRules::roundHalfEven(stationSize - 2)), false, clr_Gold);
    Set_Font_Style(lbl_RackDate, QString(), QStringLiteral("Eurostile"), 11, true, QColor(91, 101, 110));

    // 12. The testing screen stays above the rack screen, which owns it.
    if (test.parentWidget() != this)
        test.setParent(this, test.windowFlags() | Qt::Window);
    test.show();
    header.show();

    // Work an earlier session left unsaved (a crash, a power cut) is offered.
    EventGuard::run("Offer_Work_Restore", [this] { m_restoredRack = Offer_Work_Restore(*this); });
}

void Form_Rack::Form_Unload()
{
    // A logout gives back the rack this technician holds, so the next
    // technician's station can take it. The screens go away whatever the
    // database answers.
    Rack& rack = *g_Current_Rack;
    try {
        releaseRack();
    } catch (const std::exception& failure) {
        qCWarning(lcRackScreen).noquote() << "rack" << rack.Rack_Desc << "not released:" << failure.what();
    }
    Reset_Interface();
    if (Form_Login* login = Forms::find<Form_Login>()) {
        login->Reset_Globals();
    } else {
        g_Test_Group.clear();
        g_Active_Wo.clear();
    }
}

void Form_Rack::Reset_Interface()
{
    g_Current_Rack->Initialize_pos();
    for (std::int16_t i = 0; i < kPlaces; ++i)
        Init_Rack_Position(i);
    setNavVisible(false, false, false);
    for (Picture* button : {img_Priority, img_retest, img_rush, img_urgent, img_critical})
        button->hide();
    shp_ActiveWO->hide();
    lbl_ActiveWo->hide();
    lbl_ActiveWo->clear();
    lbl_RackStatus->clear();
    showRefusal(QString());
    lbl_RackDate->clear();
    img_save->loadPicture(picture(QStringLiteral("bttn_save_idle.jpg")));
    // At logout the testing screen is unloaded before this one: it is not
    // loaded again only to be refreshed.
    if (Form_Test* test = Forms::find<Form_Test>())
        test->Rack_Refresh(false);
    g_Active_Sample.clear();
    g_Results_Saved = true;
    lbl_rackDesc->clear();
    img_ptr->hide();
}

void Form_Rack::Resize_Rack()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();
    const RackGridLayout::Layout layout =
        RackGridLayout::Resize_Rack(rack_width, rack_height, metrics.toTwipsY(y()), metrics.toTwipsY(height()),
                                    metrics.twipsPerPixelY());
    applyLayout(layout);
}

void Form_Rack::applyLayout(const RackGridLayout::Layout& layout)
{
    const RackGridLayout::Design design;
    lbl_RackStatus->hide();
    for (int i = 0; i < kPlaces; ++i) {
        const RackGridLayout::Cell& cell = layout.cells[i];
        shp_sample[i]->setGeometry(cell.sample);
        shp_sample[i]->setBorderWidth(design.sampleBorder);
        lbl_sample[i]->setGeometry(cell.sample);
        lbl_sample[i]->clear();
        lbl_Result[i]->setGeometry(cell.result);
        lbl_Result[i]->clear();
        Set_Font_Style(lbl_Result[i], QString(), QStringLiteral("Arial"), 11, true, clr_White);
        lbl_Info[i]->setGeometry(cell.info);
        lbl_Info[i]->clear();
        Set_Font_Style(lbl_Info[i], QString(), QStringLiteral("Arial"), 9, true, clr_Gold);
        for (auto [icon, rect] : {std::pair{img_sample_status_screen[i], cell.screenIcon},
                                  std::pair{img_sample_status_water[i], cell.waterIcon},
                                  std::pair{img_sample_status_picture[i], cell.pictureIcon}}) {
            icon->setStretch(true);
            icon->setGeometry(rect);
            icon->hide();
        }
    }
    shp_holder[0]->setGeometry(layout.holder);
    shp_holder[0]->setBorderWidth(design.holderBorder);
    shp_rackPanel->setGeometry(layout.panel);
    lbl_RackDate->setGeometry(layout.date);
    lbl_RackStatus->setGeometry(layout.status);
    lbl_RackHolder->setGeometry(layout.refusal);
    for (int i = 0; i < 3; ++i)
        bttn_Nav[i]->setGeometry(layout.nav[i]);
    g_Rack_Right = layout.g_Rack_Right;
    img_save->setStretch(true);
    img_save->setGeometry(layout.save);
    img_Exit->setStretch(true);
    img_Exit->setGeometry(layout.exit);
    img_Exit->show();
    lbl_exit->setGeometry(layout.exitLabel);
    lbl_exit->raise();
    shp_ActiveWO->setGeometry(layout.activeWoShape);
    lbl_ActiveWo->setGeometry(layout.activeWoLabel);
}

void Form_Rack::releaseRack()
{
    // Cleared first: a release that fails leaves nothing this station
    // believes it holds.
    const bool held = m_acquired;
    m_acquired = false;
    if (held)
        g_Current_Rack->Rack_Status_Update(QStringLiteral("PUT"));
}

void Form_Rack::showRefusal(const QString& text)
{
    lbl_RackHolder->setText(text);
    lbl_RackHolder->setVisible(!text.isEmpty());
}

void Form_Rack::setNavVisible(bool prev, bool next, bool find)
{
    bttn_Nav[kPrev]->setVisible(prev);
    bttn_Nav[kNext]->setVisible(next);
    bttn_Nav[kFind]->setVisible(find);
}

QColor Form_Rack::Rack_Pos_Colour(std::int16_t place, bool back, const QString& status, const QString& priority,
                                  const QVariant& run)
{
    const QColor dark(44, 61, 77);
    if (status == kReady) {
        if (back)
            return dark;
        const std::int16_t n = TextRules::toInt16(run);
        if (priority == QLatin1String("NORMAL") && n == 1)
            return QColor(65, 203, 81);
        if (priority == QLatin1String("RUSH"))
            return QColor(250, 79, 176);
        if (priority == QLatin1String("CRITICAL"))
            return QColor(255, 165, 0);
        if (priority == QLatin1String("URGENT"))
            return dark;
        if (n > 1)
            return QColor(249, 254, 101);
        return dark;
    }
    if (status == kDone) {
        if (back)
            return dark;
        // A place already finished when the rack was loaded keeps the
        // panel's colour while a place is open.
        const auto& positions = g_Current_Rack->Pos;
        if (g_Active_Pos != -1 && place >= 0 && static_cast<std::size_t>(place) < positions.size()
            && positions[place]->Init_Status == positions[place]->Status)
            return clr_Panel_Fill;
        return QColor(187, 187, 187);
    }
    return back ? clr_Grey : dark;
}

void Form_Rack::Init_Rack_Position(std::int16_t Index)
{
    if (Index < 0 || Index >= kPlaces)
        return;
    QString s, r, t, g;
    QVariant n(QStringLiteral(""));
    bool f = false;
    Rack& rack = *g_Current_Rack;
    if (!rack.Rack_Desc.isEmpty() && !rack.Pos.empty() && static_cast<std::size_t>(Index) < rack.Pos.size()) {
        const RackPositions& p = *rack.Pos[Index];
        s = p.isSaved ? p.Init_Status : p.Status;
        g = p.TargetWeight;
        r = p.Priority;
        n = QVariant::fromValue(p.Run_no);
        t = p.Sample_Desc;
        f = p.doPicture;
    }

    TransparentLabel* label = lbl_sample[Index];
    label->setText(QStringLiteral("\r\n") + t);
    Set_Font_Style(label, QString(), QStringLiteral("Arial"),
                   static_cast<std::int16_t>(TextRules::roundHalfEven(rack_width / 10.0)), true, clr_White);
    label->setVisible(!s.isEmpty());
    label->Tag = s;
    if (s.isEmpty()) {
        lbl_Info[Index]->clear();
        lbl_Result[Index]->clear();
    }

    Shape* box = shp_sample[Index];
    box->setBorderColor(Rack_Pos_Colour(Index, false, s, r, n));
    setBackColour(box, Rack_Pos_Colour(Index, true, s, r, n));

    if (s != kDone) {
        lbl_Info[Index]->setText(g);
    } else {
        const QColor border = box->borderColor();
        setForeColour(label, border);
        setForeColour(lbl_Info[Index], border);
        setForeColour(lbl_Result[Index], border);
    }

    const std::array<Picture*, 3> icons{img_sample_status_screen[Index], img_sample_status_water[Index],
                                        img_sample_status_picture[Index]};
    if (t.isEmpty()) {
        for (Picture* icon : icons)
            icon->hide();
        return;
    }
    const QString station = g_Current_Employee->Station;
    if (station == QLatin1String("SCREEN") || station == QLatin1String("SCREENING")) {
        const QString e = s == kDone ? QStringLiteral("done") : QStringLiteral("ready");
        const char* letters[3] = {"s", "w", "p"};
        for (int k = 0; k < 3; ++k) {
            icons[k]->Tag = e;
            icons[k]->loadPicture(picture(QStringLiteral("cs_") + QLatin1String(letters[k]) + QStringLiteral("_") + e
                                          + QStringLiteral(".jpg")));
        }
        icons[0]->show();
        icons[1]->show();
        icons[2]->setVisible(f);
    }
    // Other stations: the testing screen sets the icons of the open place.
}

void Form_Rack::lbl_status_update()
{
    if (g_Active_Pos == -1)
        return;
    const std::int16_t p = g_Active_Pos;
    if (p < 0 || p >= kPlaces)
        return;
    const QString station = g_Current_Employee->Station;
    const bool screen = img_sample_status_screen[p]->Tag == QLatin1String("done");
    const bool water = img_sample_status_water[p]->Tag == QLatin1String("done");
    const bool photo = img_sample_status_picture[p]->Tag == QLatin1String("done");
    const bool complete = (station == QLatin1String("SCREENING") && screen && water && photo)
        || (station == QLatin1String("VISUAL") && screen && photo) || (station == QLatin1String("SPAT") && water);
    if (complete) {
        shp_sample[p]->setBorderColor(Rack_Pos_Colour(p, false, kDone, QString(), 1));
        return;
    }
    const auto& positions = g_Current_Rack->Pos;
    if (static_cast<std::size_t>(p) >= positions.size())
        return;
    const RackPositions& position = *positions[p];
    shp_sample[p]->setBorderColor(Rack_Pos_Colour(p, false, position.Status, position.Priority, position.Run_no));
}

// The status icons of the rack on the grid before say nothing about the one
// loaded now. Where the testing screen draws them (the visual station), a
// place opened again would read the old rack's checks as its own and could
// show as complete: every icon starts again as never drawn.
void Form_Rack::forgetStatusIcons()
{
    for (int i = 0; i < kPlaces; ++i) {
        for (Picture* icon : {img_sample_status_screen[i], img_sample_status_water[i], img_sample_status_picture[i]}) {
            icon->Tag.clear();
            icon->clearPicture();
        }
    }
}

void Form_Rack::Rack_Pos_Activate(std::int16_t Index)
{
    if (Index < 0 || Index >= kPlaces)
        return;
    g_Saved_Pos_Colour = shp_sample[Index]->fillColor();
    setBackColour(shp_sample[Index], clr_White);
    for (QWidget* label : {static_cast<QWidget*>(lbl_sample[Index]), static_cast<QWidget*>(lbl_Info[Index]),
                           static_cast<QWidget*>(lbl_Result[Index])})
        setForeColour(label, clr_Pos_Back);
    // A position is open: its results can be saved.
    img_save->loadPicture(picture(QStringLiteral("bttn_save_on.jpg")));
    img_save->show();
}

void Form_Rack::Rack_Pos_DeActivate(std::int16_t Index)
{
    if (Index < 0 || Index >= kPlaces)
        return;
    setBackColour(shp_sample[Index], g_Saved_Pos_Colour);
    setForeColour(lbl_sample[Index], clr_White);
    setForeColour(lbl_Info[Index], clr_Gold);
    setForeColour(lbl_Result[Index], clr_White);
}

void Form_Rack::Show_Rack_Info()
{
    const Rack& rack = *g_Current_Rack;
    QString caption = rack.Rack_Desc;
    lbl_rackDesc->setToolTip(caption);
    if (TextRules::trimBlanks(caption).size() > 15)
        caption = caption.left(15) + QStringLiteral("...");
    lbl_rackDesc->setText(caption);
    // The positions are copied: a redraw must not depend on the list
    // staying as it is.
    const auto positions = rack.Pos;
    for (const auto& position : positions)
        Init_Rack_Position(position->Pos);
}

void Form_Rack::Save_bttn_toggle(bool isOn)
{
    img_save->setVisible(isOn);
}

Picture* Form_Rack::Priority_Button(const QString& word) const
{
    const QString w = TextRules::trimBlanks(word).toUpper();
    if (w == QLatin1String("RETEST"))
        return img_retest;
    if (w == QLatin1String("RUSH"))
        return img_rush;
    if (w == QLatin1String("URGENT"))
        return img_urgent;
    if (w == QLatin1String("CRITICAL"))
        return img_critical;
    return nullptr;
}

void Form_Rack::Refresh_Priority()
{
    for (Picture* button : {img_Priority, img_retest, img_rush, img_urgent, img_critical})
        button->hide();
    if (g_Test_Group.isEmpty())
        return;
    RecordSet rs = g_Current_Rack->Get_Rack_Priority(QStringLiteral("KORVID"), g_Test_Group);
    img_Priority->show();
    // The buttons take the designed places left to right in the order of
    // the answer. A word without a button, a word named twice, or a fifth
    // word has no place: it is left out.
    std::vector<Picture*> placed;
    while (!rs.Eof()) {
        const QString word = rs.Field(QStringLiteral("PRIORITY")).toString();
        Picture* button = Priority_Button(word);
        const std::size_t k = placed.size();
        if (!button) {
            qCWarning(lcRackScreen).noquote() << "priority without a button left out:" << word;
        } else if (std::find(placed.begin(), placed.end(), button) != placed.end() || k >= Priority_Lefts.size()) {
            qCWarning(lcRackScreen).noquote() << "priority without a place left out:" << word;
        } else {
            button->move(Priority_Lefts[k], button->y());
            button->loadPicture(picture(QStringLiteral("bttn_") + button->Tag + QStringLiteral("_off.gif")));
            button->show();
            placed.push_back(button);
        }
        rs.MoveNext();
    }
    rs.Close();
}

void Form_Rack::img_urgent_Click()
{
    Filter_Priority(QStringLiteral("URGENT"));
}

void Form_Rack::img_critical_Click()
{
    Filter_Priority(QStringLiteral("CRITICAL"));
}

void Form_Rack::img_retest_Click()
{
    Filter_Priority(QStringLiteral("RETEST"));
}

void Form_Rack::img_rush_Click()
{
    Filter_Priority(QStringLiteral("RUSH"));
}

void Form_Rack::Filter_Priority(const QString& word)
{
    g_Last_Activity = Clock::current().now();
    g_Racks_Found = true;
    RecordSet rs = g_Current_Rack->Get_Samples(g_Test_Group, word);
    if (rs.Eof())
        g_Racks_Found = false;
    if (!g_Racks_Found) {
        Dialogs::current().message(QStringLiteral("No records found!"), EventGuard::title(), this);
        return;
    }
    rs.Close();
    Picture* const previous = Active_Priority_Button;
    const QString previousFilter = g_Priority_Filter;
    const auto choose = [this](Picture* from, Picture* to, const QString& filter) {
        if (from && from != img_Priority && from != to)
            from->loadPicture(picture(QStringLiteral("bttn_") + TextRules::trimBlanks(from->Tag) + QStringLiteral("_off.gif")));
        if (to && to != img_Priority)
            to->loadPicture(picture(QStringLiteral("bttn_") + TextRules::trimBlanks(to->Tag) + QStringLiteral("_on.gif")));
        Active_Priority_Button = to;
        g_Priority_Filter = filter;
    };
    choose(previous, Priority_Button(word), word);
    // The save question can stop the search before any list is shown
    // (CANCEL, or a save that failed): the priority then stays as it was.
    const int searchesBefore = m_searchesRun;
    const auto restoreUnlessSearched = [&] {
        if (m_searchesRun == searchesBefore)
            choose(Active_Priority_Button, previous, previousFilter);
    };
    try {
        bttn_Nav_Click(kFind);
    } catch (...) {
        restoreUnlessSearched();
        throw;
    }
    restoreUnlessSearched();
}

void Form_Rack::img_Priority_Click()
{
    if (g_Test_Group.isEmpty())
        return;
    g_Priority_Filter.clear();
    Refresh_Priority();
    bttn_Nav_Click(kPrev);
}

void Form_Rack::bttn_Nav_Click(std::int16_t Index)
{
    if (Index < 0 || Index > 2)
        return;
    g_Last_Activity = Clock::current().now();
    Set_Status(QStringLiteral("RETRIEVING RACK INFORMATION"));
    // The status line is left empty afterwards, also when the work fails.
    StatusRestore restore{QString()};

    // Unsaved ratings are asked about first; the rack stays acquired when
    // the technician cancels.
    const bool asked = UnsavedRatingsQuestion::remain();
    if (Requires_saving())
        return;
    // Ratings the question was asked about were still being worked on,
    // whether YES saved them or NO dropped them: PREV and NEXT move on from
    // this rack, as they would have without a save, not back to the first.
    const bool savedAfterQuestion = g_Results_Saved;
    if (asked)
        g_Results_Saved = false;

    // A restored rack is left: the next rack an earlier session left
    // unsaved is offered now, and a YES puts it on the screen instead.
    if (std::exchange(m_restoredRack, false) && Offer_Work_Restore(*this)) {
        m_restoredRack = true;
        return;
    }

    const QString tag = bttn_Nav[Index]->Tag;
    Form_Search& search = Form_Search::Load_For(tag, tag == QLatin1String("FIND"));
    struct UnloadSearch {
        ~UnloadSearch() { Forms::unload<Form_Search>(); }
    } unloadSearch;
    ++m_searchesRun;
    Dialogs::current().exec(search);

    const QString chosen = search.strRackDesc;
    if (g_Test_Group.isEmpty() || chosen.isEmpty()) {
        // The rack on the screen stays, still acquired.
        if (asked)
            g_Results_Saved = savedAfterQuestion;
        return;
    }

    takeRack(chosen);

    if (search.bSampleFound) {
        bttn_Nav[kPrev]->hide();
        bttn_Nav[kNext]->hide();
        search.bSampleFound = false;
        Open_Sample_By_Wo(search.strWo);
    } else {
        const int items = search.Items;
        const int current = search.ItemCurrent;
        const bool several = items > 1;
        const bool prev = several && current != 0;
        const bool next = several && current != items - 1;
        setNavVisible(prev, next, prev || next);
    }
}

void Form_Rack::takeRack(const QString& chosen)
{
    // Another rack goes on the screen: the one shown is given back first,
    // when this station holds it (a rack another station holds is theirs).
    Rack& rack = *g_Current_Rack;
    releaseRack();

    g_Results_Saved = false;
    g_Active_Sample.clear();
    rack.Initialize_pos();
    g_Active_Pos = -1;
    forgetStatusIcons();
    img_ptr->show();
    rack.Rack_Desc = chosen;
    showRefusal(QString());
    try {
        rack.Rack_Load(chosen, g_Test_Group);
    } catch (...) {
        // The rack could not be read: the grid shows the empty places the
        // load left, never the previous rack's samples, nor its date or its
        // place in the list; FIND searches again.
        Show_Rack_Info();
        lbl_RackDate->clear();
        setNavVisible(false, false, true);
        throw;
    }
    Show_Rack_Info();
    lbl_RackDate->setText(QLocale().toString(rack.Rack_Date, QLocale::ShortFormat));
    lbl_RackStatus->setText(rack.Rack_Status);
    m_acquired = rack.Rack_Status_Update(QStringLiteral("GET"));
    // A rack another station holds is still shown and worked on (a station
    // that died holding it must not lock it for ever), but the technician
    // is told at once, and the screen says so while the rack is shown.
    if (!m_acquired && !TextRules::trimBlanks(rack.Rack_id).isEmpty()) {
        showRefusal(refusalText(rack));
        Dialogs::current().message(refusalText(rack), EventGuard::title(), this);
    }
    testing().Rack_OnClick();
    img_save->loadPicture(picture(QStringLiteral("bttn_save_idle.jpg")));
}

bool Form_Rack::hasUnsavedRatings() const
{
    return UnsavedRatingsQuestion::remain();
}

bool Form_Rack::Requires_saving()
{
    return m_unsaved.ask();
}

void Form_Rack::img_save_Click()
{
    m_unsaved.save();
}

void Form_Rack::lbl_exit_Click()
{
    if (!Requires_saving())
        img_Exit_Click();
}

void Form_Rack::img_Exit_Click()
{
    releaseRack();
    // Unloads the session's screens, then the login screen: the program ends.
    Forms::get<Form_Login>().App_Exit();
}

void Form_Rack::lbl_sample_Click(std::int16_t Index)
{
    if (Index < 0 || Index >= kPlaces || lbl_sample[Index]->Tag.isEmpty())
        return;
    const QString text = g_Current_Employee->Station == QLatin1String("VISUAL")
        ? QStringLiteral("RETRIEVING SCREEN IMAGES")
        : QStringLiteral("RETRIEVING SAMPLE TESTING DETAILS");
    StatusRestore restore(Set_Status(text));

    Rack& rack = *g_Current_Rack;
    if (!rack.isRackLoggedOut(true))
        return;
    lbl_RackStatus->setText(rack.Rack_Status);
    Form_Test& test = testing();
    test.Quick_Hide();
    const QString caption = lbl_sample[Index]->text();
    g_Active_Wo = caption.mid(2);
    const QString status =
        static_cast<std::size_t>(Index) < rack.Pos.size() ? rack.Pos[Index]->Status : QString();
    if (!test.Process_Sample(Index, g_Active_Wo, status)) {
        g_Active_Sample.clear();
        g_Active_Wo.clear();
        g_Active_Pos = -1;
        return;
    }
    lbl_ActiveWo->setText(g_Active_Wo);
    const bool savedBefore = g_Results_Saved;
    if (static_cast<std::size_t>(Index) < rack.Pos.size())
        rack.Pos[Index]->isSaved = false;
    g_Results_Saved = false;
    // The sample number starts at the work order's first "0"; a work order
    // without one is the sample number as it stands.
    const qsizetype zero = caption.indexOf(QLatin1Char('0'));
    g_Active_Sample = zero >= 0 ? caption.mid(zero) : g_Active_Wo;
    g_Active_Wo = g_Active_Sample;
    Rack_Pos_DeActivate(g_Active_Pos);
    g_Active_Pos = Index;
    Rack_Pos_Activate(Index);
    try {
        test.Quick_Show(g_Active_Pos);
    } catch (...) {
        // A sample whose stored results could not be read is not left open:
        // ratings touched on it would be saved over the stored ones with
        // blanks. The next touch of the place reads them again.
        Rack_Pos_DeActivate(Index);
        g_Active_Pos = -1;
        g_Active_Sample.clear();
        g_Active_Wo.clear();
        lbl_ActiveWo->clear();
        g_Results_Saved = savedBefore;
        test.Rack_OnClick();
        throw;
    }
    // A rack that another station holds is worked on all the same; the
    // technician reads why on the status line.
    if (!m_acquired && !rack.Rack_Status.isEmpty())
        restore.replaceWith(rack.Rack_Status);
}

void Form_Rack::lbl_Info_Click(std::int16_t Index)
{
    lbl_sample_Click(Index);
}

void Form_Rack::lbl_Result_Click(std::int16_t Index)
{
    lbl_sample_Click(Index);
}

void Form_Rack::img_sample_status_screen_Click(std::int16_t Index)
{
    lbl_sample_Click(Index);
}

void Form_Rack::img_sample_status_water_Click(std::int16_t Index)
{
    lbl_sample_Click(Index);
}

void Form_Rack::img_sample_status_picture_Click(std::int16_t Index)
{
    lbl_sample_Click(Index);
}

void Form_Rack::Open_Sample_By_Wo(const QString& wo)
{
    for (std::int16_t i = 0; i < kPlaces; ++i) {
        if (lbl_sample[i]->text().mid(2, 8) == wo) {
            lbl_sample_Click(i);
            return;
        }
    }
}
