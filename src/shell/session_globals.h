#pragma once

#include "db/connection_string.h" // g_Conn_String lives with the gateway

#include <QColor>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

class Employee;
class Rack;

// A process-wide object that is created the first time it is used and can be
// dropped again (a later use creates a fresh one).
template <typename T>
class SessionObject {
public:
    T& operator*() { return *get(); }
    T* operator->() { return get().get(); }

    // The object, created on first use.
    const std::shared_ptr<T>& get()
    {
        if (!m_object)
            m_object = std::make_shared<T>();
        return m_object;
    }
    bool exists() const { return m_object != nullptr; }
    void reset() { m_object.reset(); }

private:
    std::shared_ptr<T> m_object;
};

// Session state shared by the whole station (one instance each).
extern QString g_Station_State;        // "IDLE", "ACTIVE" or "HIBERNATE"
extern QDateTime g_Last_Activity;      // start of the current idle period
extern SessionObject<Employee> g_Current_Employee;
extern SessionObject<Rack> g_Current_Rack;
extern QString g_Test_Group;
extern QString g_Images_Dir;
extern std::int16_t g_Active_Pos;
extern QString g_Active_Wo;
extern QString g_Active_Sample;
extern bool g_Results_Saved;
extern QString g_Priority_Filter;
extern bool g_Racks_Found;
extern QColor g_Saved_Pos_Colour;      // invalid until a position is highlighted
extern std::int16_t g_Rack_Right;
extern QString g_Rating_Field;
extern std::int16_t g_Prev_Opt;
extern std::int16_t g_Cur_Opt;
extern std::int16_t g_Swap_View;

// The station palette; black until Set_Palette fills it at start-up.
extern QColor clr_Form_Back;
extern QColor clr_Blue;
extern QColor clr_Pos_Back;
extern QColor clr_Panel_Fill;
extern QColor clr_Panel_Border;
extern QColor clr_Grey;
extern QColor clr_List_Back;
extern QColor clr_Black;
extern QColor clr_Gold;
extern QColor clr_White;

// Fills the ten palette colours.
void Set_Palette();

namespace SessionGlobals {
// Puts every session global back to its value at process start and drops
// the employee and rack objects. The palette (constant once set) and the
// connection string (owned by the start-up code) are left alone.
void reset();
} // namespace SessionGlobals
