/*
 * Builds the frameless camera-view dialog at its design size, lays out its background picture,
 * video area, two view labels and OK label in twips, and ties the OK label's click to closing and
 * unloading the dialog.
 */
#include "testing/form_camconfig.h"

#include "common/event_guard.h"

namespace {
// Design values, twips.
constexpr double kWidth = 6000;
constexpr double kHeight = 5400;
} // namespace

Form_CamConfig::Form_CamConfig()
    : QDialog(nullptr, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_CamConfig"));
    Image1 = new Picture(this, true);
    Image1->setObjectName(QStringLiteral("Image1"));
    VideoPortal1 = new QWidget(this);
    VideoPortal1->setObjectName(QStringLiteral("VideoPortal1"));
    // Index 0 is BOTTOM and 1 is COLOR, matching the left (240) and right (2440) label positions
    // set below.
    const char* views[] = {"BOTTOM", "COLOR"};
    for (int i = 0; i < 2; ++i) {
        lbl_view[i] = new TransparentLabel(this);
        lbl_view[i]->setObjectName(QStringLiteral("lbl_view_%1").arg(i));
        lbl_view[i]->setText(QString::fromLatin1(views[i]));
    }
    lbl_ok = new TransparentLabel(this);
    lbl_ok->setObjectName(QStringLiteral("lbl_ok"));
    lbl_ok->setText(QStringLiteral("OK"));
    lbl_ok->setAlignment(Qt::AlignCenter);

    placeTwips(this, 0, 0, kWidth, kHeight);
    placeTwips(Image1, 0, 0, kWidth, kHeight);
    placeTwips(VideoPortal1, 240, 600, 4200, 3150);
    placeTwips(lbl_view[0], 240, 240, 2000, 300);
    placeTwips(lbl_view[1], 2440, 240, 2000, 300);
    placeTwips(lbl_ok, 4680, 4440, 1080, 720);
    EventGuard::connect(lbl_ok, &TransparentLabel::clicked, this, "lbl_ok_Click", [this] { lbl_ok_Click(); });
}

void Form_CamConfig::lbl_ok_Click()
{
    // Closing first hides the dialog; unloading then drops the loaded instance.
    close();
    Forms::unload<Form_CamConfig>();
}
