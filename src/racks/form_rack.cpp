#include "racks/form_rack.h"

#include "common/event_guard.h"

#include <QVariant>

namespace {
template <class T>
T* named(QWidget* parent, const QString& name)
{
    auto* control = new T(parent);
    control->setObjectName(name);
    return control;
}
} // namespace

Form_Rack::Form_Rack()
    : QWidget(nullptr, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Rack"));
    shp_rackPanel = named<Shape>(this, QStringLiteral("shp_rackPanel"));
    shp_holder[0] = named<Shape>(this, QStringLiteral("shp_holder_0"));
    shp_holder[0]->Tag = QStringLiteral("RACK");
    for (int i = 0; i < kPlaces; ++i) {
        const QString n = QString::number(i);
        shp_sample[i] = named<Shape>(this, QStringLiteral("shp_sample_") + n);
        lbl_sample[i] = named<TransparentLabel>(this, QStringLiteral("lbl_sample_") + n);
        lbl_Info[i] = named<TransparentLabel>(this, QStringLiteral("lbl_Info_") + n);
        lbl_Result[i] = named<TransparentLabel>(this, QStringLiteral("lbl_Result_") + n);
        img_sample_status_screen[i] = named<Picture>(this, QStringLiteral("img_sample_status_screen_") + n);
        img_sample_status_water[i] = named<Picture>(this, QStringLiteral("img_sample_status_water_") + n);
        img_sample_status_picture[i] = named<Picture>(this, QStringLiteral("img_sample_status_picture_") + n);
    }
    for (int i = 0; i < 3; ++i)
        bttn_Nav[i] = named<Picture>(this, QStringLiteral("bttn_Nav_") + QString::number(i));
    img_Priority = named<Picture>(this, QStringLiteral("img_Priority"));
    img_retest = named<Picture>(this, QStringLiteral("img_retest"));
    img_rush = named<Picture>(this, QStringLiteral("img_rush"));
    img_urgent = named<Picture>(this, QStringLiteral("img_urgent"));
    img_critical = named<Picture>(this, QStringLiteral("img_critical"));
    lbl_rackDesc = named<TransparentLabel>(this, QStringLiteral("lbl_rackDesc"));
    lbl_RackDate = named<TransparentLabel>(this, QStringLiteral("lbl_RackDate"));
    lbl_RackStatus = named<TransparentLabel>(this, QStringLiteral("lbl_RackStatus"));
    img_ptr = named<Picture>(this, QStringLiteral("img_ptr"));
    lbl_ActiveWo = named<TransparentLabel>(this, QStringLiteral("lbl_ActiveWo"));
    shp_ActiveWO = named<Shape>(this, QStringLiteral("shp_ActiveWO"));
    img_save = named<Picture>(this, QStringLiteral("img_save"));
    img_Exit = named<Picture>(this, QStringLiteral("img_Exit"));
    lbl_exit = named<TransparentLabel>(this, QStringLiteral("lbl_exit"));
    Active_Priority_Button = img_Priority;
}

void Form_Rack::Form_Load() {}
void Form_Rack::Form_Unload() {}
void Form_Rack::Reset_Interface() {}
void Form_Rack::Init_Rack_Position(std::int16_t) {}
void Form_Rack::Resize_Rack() {}
void Form_Rack::Save_bttn_toggle(bool isOn) { img_save->setVisible(isOn); }
void Form_Rack::Refresh_Priority() {}
bool Form_Rack::Requires_saving() { return false; }
void Form_Rack::bttn_Nav_Click(std::int16_t) {}
void Form_Rack::Rack_Pos_Activate(std::int16_t) {}
void Form_Rack::Rack_Pos_DeActivate(std::int16_t) {}
void Form_Rack::lbl_status_update() {}
void Form_Rack::img_urgent_Click() {}
void Form_Rack::img_critical_Click() {}
void Form_Rack::img_retest_Click() {}
void Form_Rack::img_rush_Click() {}
void Form_Rack::img_Priority_Click() {}
void Form_Rack::img_save_Click() {}
void Form_Rack::img_Exit_Click() {}
void Form_Rack::lbl_exit_Click() {}
void Form_Rack::lbl_sample_Click(std::int16_t) {}
void Form_Rack::lbl_Info_Click(std::int16_t Index) { lbl_sample_Click(Index); }
void Form_Rack::lbl_Result_Click(std::int16_t Index) { lbl_sample_Click(Index); }
void Form_Rack::img_sample_status_screen_Click(std::int16_t Index) { lbl_sample_Click(Index); }
void Form_Rack::img_sample_status_water_Click(std::int16_t Index) { lbl_sample_Click(Index); }
void Form_Rack::img_sample_status_picture_Click(std::int16_t Index) { lbl_sample_Click(Index); }
Picture* Form_Rack::Priority_Button(const QString&) const { return nullptr; }
QColor Form_Rack::Rack_Pos_Colour(std::int16_t, bool, const QString&, const QString&, const QVariant&) { return {}; }
void Form_Rack::Filter_Priority(const QString&) {}
void Form_Rack::Open_Sample_By_Wo(const QString&) {}
void Form_Rack::Show_Rack_Info() {}
void Form_Rack::saveResults() {}
void Form_Rack::applyLayout(const RackGridLayout::Layout&) {}
void Form_Rack::setNavVisible(bool, bool, bool) {}
