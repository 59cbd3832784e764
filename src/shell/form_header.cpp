/*
 * Lays out and runs the bar along the top of a working session. Every control is positioned
 * through place(), which records its twips rectangle in m_places so placeOf() can read it back;
 * Form_Load and Resize_Panel read those rectangles, adjust them with the window-free HeaderLayout
 * functions and place them again. Form_Load relies on the constructor's first placement, because
 * placeOf gives an empty rectangle for a control never placed. Set_Status is the free entry point
 * through which other code writes the status line and gets the previous text back.
 */
#include "shell/form_header.h"

#include "common/clock.h"
#include "common/display_metrics.h"
#include "common/event_guard.h"
#include "common/textrules.h"
#include "db/work_instruction.h"
#include "shell/employee.h"
#include "shell/font_style.h"
#include "shell/form_login.h"
#include "shell/session_globals.h"
#include "shell/shell_pictures.h"

#include <QCloseEvent>

namespace HeaderLayout {

double logoutTop(const TwipsRect& panel, double pictureHeight)
{
    // Example: panel top 240, height 855 and a picture 630 high give 240 + 427.5 − 315 = 352.5,
    // which rounds half to even to 352.
    return TextRules::roundHalfEven(panel.top + panel.height / 2 - pictureHeight / 2);
}

double stationLeft(const TwipsRect& logout, double twipsPerPixelX)
{
    // Example with 15 twips per pixel: logout left 240 and width 630 give 240 + 630 + 75 = 945.
    return logout.left + logout.width + 5 * twipsPerPixelX;
}

Resized resizePanel(const TwipsRect& panel, const TwipsRect& iso, const TwipsRect& status, std::int16_t iWidth)
{
    // Starts from copies of all three rectangles: only the panel width and the two left edges
    // change; tops, heights and other widths are kept.
    Resized r{panel, iso, status};
    r.panel.width = iWidth;
    // The ISO picture ends a fifth of its own width inside the panel's right end. Example: panel
    // left 120, width 11000, ISO width 630 give 11120 − 756 = 10364.
    r.iso.left = r.panel.left + r.panel.width - 1.2 * iso.width;
    // The gap is a tenth of the ISO width, rounded half to even (63 for 630), so the status left
    // is 10364 − 63 − 5655 = 4646.
    r.status.left = r.iso.left - TextRules::roundHalfEven(iso.width / 10) - status.width;
    return r;
}

} // namespace HeaderLayout

Form_Header::Form_Header()
    : QWidget(nullptr, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Header"));
    img_Background = new Picture(this, true);
    img_Background->setObjectName(QStringLiteral("img_Background"));
    shp_mainPanel = new Shape(this);
    shp_mainPanel->setObjectName(QStringLiteral("shp_mainPanel"));
    img_Login = new Picture(this, true);
    img_Login->setObjectName(QStringLiteral("img_Login"));
    lbl_Station = new TransparentLabel(this);
    lbl_Station->setObjectName(QStringLiteral("lbl_Station"));
    lbl_Station->setText(QStringLiteral("Station"));
    lbl_Station->setWordWrap(false);
    lbl_UserDesc = new TransparentLabel(this);
    lbl_UserDesc->setObjectName(QStringLiteral("lbl_UserDesc"));
    lbl_UserDesc->setText(QStringLiteral("User_Description"));
    lbl_UserDesc->setWordWrap(false);
    lbl_Status = new TransparentLabel(this);
    lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
    lbl_Status->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbl_Status->setWordWrap(false);
    img_iso = new Picture(this, true);
    img_iso->setObjectName(QStringLiteral("img_iso"));
    img_qv = new Picture(this, true);
    img_qv->setObjectName(QStringLiteral("img_qv"));

    // The three captions draw white text through the palette; Form_Load's Set_Font_Style calls
    // then set their fonts and colours.
    for (TransparentLabel* label : {lbl_Station, lbl_UserDesc, lbl_Status}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }

    // Each call records the control in m_places; Form_Load and Resize_Panel later read these
    // entries back through placeOf.
    place(shp_mainPanel, kMainPanel);
    place(img_Login, kLogin);
    place(lbl_Station, kStation);
    place(lbl_UserDesc, kUserDesc);
    place(lbl_Status, kStatus);
    place(img_iso, kIso);
    place(img_qv, kQv);

    EventGuard::connect(img_Login, &Picture::clicked, this, "img_Login_Click", [this] { img_Login_Click(); });
    EventGuard::connect(lbl_UserDesc, &TransparentLabel::clicked, this, "lbl_UserDesc_Click", [this] { lbl_UserDesc_Click(); });
    EventGuard::connect(img_iso, &Picture::clicked, this, "img_iso_Click", [this] { img_iso_Click(); });
}

void Form_Header::place(QWidget* control, const TwipsRect& rect)
{
    // Linear search: a control already recorded gets its rectangle replaced, so each control
    // appears in m_places only once.
    for (auto& [widget, where] : m_places) {
        if (widget == control) {
            where = rect;
            placeTwips(control, rect.left, rect.top, rect.width, rect.height);
            return;
        }
    }
    m_places.emplace_back(control, rect);
    placeTwips(control, rect.left, rect.top, rect.width, rect.height);
}

TwipsRect Form_Header::placeOf(const QWidget* control) const
{
    for (const auto& [widget, where] : m_places)
        if (widget == control)
            return where;
    // A control never placed yields a default-constructed TwipsRect.
    return {};
}

void Form_Header::Form_Load()
{
    const DisplayMetrics& metrics = DisplayMetrics::current();

    // 1. Top and left edge 0.
    move(0, 0);

    // 2. The panel: solid fill with a border.
    shp_mainPanel->setTransparentFill(false);
    shp_mainPanel->setFillColor(clr_Panel_Fill);
    shp_mainPanel->setBorderColor(clr_Panel_Border);
    shp_mainPanel->setBorderWidth(1);

    // 3. Back colour and the display's full width.
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, clr_Form_Back);
    setPalette(back);
    // The width is the display's full width in twips; the height is the fixed design height.
    resize(metrics.toPixelsX(metrics.widthTwips()), metrics.toPixelsY(kHeight));

    img_Background->loadPicture(ShellPictures::path(ShellPictures::kHeaderBack));
    // The background covers the whole window; resizeEvent keeps it matching after later size
    // changes.
    img_Background->setGeometry(rect());
    img_Background->lower();
    img_Login->loadPicture(ShellPictures::path(ShellPictures::kPadlock));
    img_iso->loadPicture(ShellPictures::path(ShellPictures::kIso));

    // 4. The technician's name in small letters (an empty name keeps the caption).
    Set_Font_Style(lbl_UserDesc, g_Current_Employee->Full_name.toLower(), QStringLiteral("Arial"), 10, true, clr_White);

    // 5. The title, then the station word.
    Set_Font_Style(lbl_Station, QString(), QStringLiteral("Arial"), 22, true, clr_Gold);
    // Runs after the font is set, so the station text is drawn in the gold title style.
    showStation();

    // 6. The status line.
    Set_Font_Style(lbl_Status, QString(), QStringLiteral("Arial"), 8, true, clr_White);

    // 7. The logout picture centred vertically on the panel.
    const TwipsRect panel = placeOf(shp_mainPanel);
    // The login rectangle is moved first, and stationLeft then takes its left edge and width from
    // this moved rectangle.
    TwipsRect login = placeOf(img_Login);
    login.top = HeaderLayout::logoutTop(panel, login.height);
    place(img_Login, login);

    // 8. Title and name 5 pixels right of the logout picture.
    const double left = HeaderLayout::stationLeft(login, metrics.twipsPerPixelX());
    TwipsRect station = placeOf(lbl_Station);
    station.left = left;
    place(lbl_Station, station);
    TwipsRect user = placeOf(lbl_UserDesc);
    user.left = left;
    place(lbl_UserDesc, user);
}

void Form_Header::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void Form_Header::resizeEvent(QResizeEvent*)
{
    img_Background->setGeometry(rect());
}

void Form_Header::showStation()
{
    // A Station value S shows as "S STATION"; this is also the refresh for when the employee's
    // station changes.
    lbl_Station->setText(g_Current_Employee->Station + QStringLiteral(" STATION"));
}

void Form_Header::Resize_Panel(std::int16_t iWidth)
{
    // Reads the rectangles last recorded, so each resize starts from the previous one rather than
    // from the design values; iWidth is in twips, like the panel width.
    const HeaderLayout::Resized r =
        HeaderLayout::resizePanel(placeOf(shp_mainPanel), placeOf(img_iso), placeOf(lbl_Status), iWidth);
    place(shp_mainPanel, r.panel);
    place(img_iso, r.iso);
    place(lbl_Status, r.status);
}

void Form_Header::img_Login_Click()
{
    // The padlock and the technician's name both log out through the login form.
    Forms::get<Form_Login>().Logout();
}

void Form_Header::lbl_UserDesc_Click()
{
    img_Login_Click();
}

void Form_Header::img_iso_Click()
{
    // Opening a work instruction counts as activity: it resets the time that the login form's
    // timer compares against the hibernate limit.
    g_Last_Activity = Clock::current().now();
    Open_Work_Instruction(g_Test_Group);
}

QString Set_Status(const QString& text)
{
    Form_Header& header = Forms::get<Form_Header>();
    // The previous text is returned as it was shown, while the new text is always lowercased.
    const QString previous = header.lbl_Status->text();
    header.lbl_Status->setText(text.toLower());
    // The caller is about to block on the database: paint the line now.
    if (header.isVisible())
        header.lbl_Status->repaint();
    return previous;
}
