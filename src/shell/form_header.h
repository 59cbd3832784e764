#pragma once

#include "common/forms.h"
#include "common/touch_widgets.h"
#include "common/twips_rect.h"

#include <QRectF>
#include <QWidget>
#include <cstdint>

// The header's arithmetic, without a window.
namespace HeaderLayout {
// The logout picture's top: centred on the panel, whole twips, half to even.
double logoutTop(const TwipsRect& panel, double pictureHeight);
// The title's left edge: 5 pixels right of the logout picture.
double stationLeft(const TwipsRect& logout, double twipsPerPixelX);

struct Resized {
    TwipsRect panel;
    TwipsRect iso;
    TwipsRect status;
};
// The panel at the new width, the ISO picture at its right end and the
// status line ending just left of it.
Resized resizePanel(const TwipsRect& panel, const TwipsRect& iso, const TwipsRect& status, std::int16_t iWidth);
} // namespace HeaderLayout

// The bar along the top of the display while a technician works: station
// title, technician's name, status line, logout and work-instruction buttons.
class Form_Header : public QWidget, public StationForm {
    Q_OBJECT
public:
    // Design values, twips.
    static constexpr double kHeight = 1200;
    static constexpr TwipsRect kMainPanel{120, 240, 11235, 855};
    static constexpr TwipsRect kLogin{240, 360, 630, 630};
    static constexpr TwipsRect kStation{960, 285, 6135, 495};
    static constexpr TwipsRect kUserDesc{960, 765, 3015, 255};
    static constexpr TwipsRect kStatus{4800, 840, 5655, 255};
    static constexpr TwipsRect kIso{10560, 360, 630, 630};
    static constexpr TwipsRect kQv{120, 0, 2700, 180};

    Form_Header();

    void Form_Load() override;

    Picture* img_Background;
    Shape* shp_mainPanel;
    Picture* img_Login;
    TransparentLabel* lbl_Station;
    TransparentLabel* lbl_UserDesc;
    TransparentLabel* lbl_Status;
    Picture* img_iso;
    Picture* img_qv;

    void showStation();
    void Resize_Panel(std::int16_t iWidth);

    void img_Login_Click();
    void lbl_UserDesc_Click();
    void img_iso_Click();

    // Where each control stands, in twips.
    TwipsRect placeOf(const QWidget* control) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The header leaves with a logout, never with a window manager's close
    // request: that would hide the session's way out.
    void closeEvent(QCloseEvent* event) override;

private:
    void place(QWidget* control, const TwipsRect& rect);

    std::vector<std::pair<const QWidget*, TwipsRect>> m_places;
};

// Writes the status line of the header (loading the header, hidden, when it
// is not loaded) in small letters, paints it at once and returns the text
// shown before, so a caller can restore it after its work.
QString Set_Status(const QString& text);
