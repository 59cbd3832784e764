/*
 * Defines the station's session globals with the same starting values reset() restores, and the
 * ten palette colours, which stay black until Set_Palette runs at start-up.
 */
#include "shell/session_globals.h"


// IDLE at start and after reset(); IdleActivity stamps activity only while this reads ACTIVE, so
// no activity is recorded before a login.
QString g_Station_State = QStringLiteral("IDLE");
QDateTime g_Last_Activity;
SessionObject<Employee> g_Current_Employee;
SessionObject<Rack> g_Current_Rack;
QString g_Test_Group;
QString g_Images_Dir;
std::int16_t g_Active_Pos = 0;
QString g_Active_Wo;
QString g_Active_Sample;
bool g_Results_Saved = false;
QString g_Priority_Filter;
bool g_Racks_Found = false;
QColor g_Saved_Pos_Colour;
std::int16_t g_Rack_Right = 0;
QString g_Rating_Field;
std::int16_t g_Prev_Opt = 0;
std::int16_t g_Cur_Opt = 0;
std::int16_t g_Swap_View = 0;

QColor clr_Form_Back(0, 0, 0);
QColor clr_Blue(0, 0, 0);
QColor clr_Pos_Back(0, 0, 0);
QColor clr_Panel_Fill(0, 0, 0);
QColor clr_Panel_Border(0, 0, 0);
QColor clr_Grey(0, 0, 0);
QColor clr_List_Back(0, 0, 0);
QColor clr_Black(0, 0, 0);
QColor clr_Gold(0, 0, 0);
QColor clr_White(0, 0, 0);

void Set_Palette()
{
    clr_Form_Back = QColor(74, 80, 85);
    clr_Blue = QColor(0, 73, 127);
    clr_Pos_Back = QColor(74, 80, 85);
    clr_Panel_Fill = QColor(23, 49, 74);
    clr_Panel_Border = QColor(87, 99, 110);
    clr_Grey = QColor(91, 101, 110);
    clr_List_Back = QColor(44, 61, 77);
    clr_Black = QColor(0, 0, 0);
    clr_Gold = QColor(233, 176, 25);
    clr_White = QColor(255, 255, 255);
}

namespace SessionGlobals {

void reset()
{
    g_Station_State = QStringLiteral("IDLE");
    g_Last_Activity = QDateTime();
    // Dropping the shared pointers ends this module's hold on the employee and rack; the next
    // access through SessionObject::get creates fresh default objects, while copies of the old
    // pointers held elsewhere keep the old ones alive.
    g_Current_Employee.reset();
    g_Current_Rack.reset();
    g_Test_Group.clear();
    g_Images_Dir.clear();
    g_Active_Pos = 0;
    g_Active_Wo.clear();
    g_Active_Sample.clear();
    g_Results_Saved = false;
    g_Priority_Filter.clear();
    g_Racks_Found = false;
    g_Saved_Pos_Colour = QColor();
    g_Rack_Right = 0;
    g_Rating_Field.clear();
    g_Prev_Opt = 0;
    g_Cur_Opt = 0;
    g_Swap_View = 0;
}

} // namespace SessionGlobals
