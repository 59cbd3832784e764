#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <typeindex>
#include <typeinfo>

// What every screen of the station has besides its widget: a load handler
// run once when the screen is first referred to, and an unload handler.
class StationForm {
public:
    virtual ~StationForm() = default;
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
};

// The registry of the station's screens: one process-wide instance of each,
// created on first reference. The instance is stored before its Form_Load
// runs, so a load that refers back to a screen still loading finds it.
class Forms {
public:
    // The screen, loaded now if it is not loaded.
    template <class T>
    static T& get()
    {
        static_assert(std::is_base_of_v<QWidget, T> && std::is_base_of_v<StationForm, T>);
        if (QWidget* existing = lookup(typeid(T)))
            return *static_cast<T*>(existing);
        T* form = new T();
        store(typeid(T), form, form);
        runLoad(typeid(T), form);
        return *form;
    }

    // The screen when it is loaded, otherwise nullptr; never loads it.
    template <class T>
    static T* find()
    {
        return static_cast<T*>(lookup(typeid(T)));
    }

    template <class T>
    static bool isLoaded()
    {
        return lookup(typeid(T)) != nullptr;
    }

    // Runs the screen's Form_Unload, hides it and destroys it once the event
    // loop regains control (so a screen may unload itself from its own
    // handler). Unloading a screen that is not loaded does nothing.
    template <class T>
    static void unload()
    {
        unload(typeid(T));
    }

    static int loadedCount();

    // Called after an unload leaves no screen loaded (the program ends).
    static void setOnLastUnloaded(std::function<void()> action);

    // Destroys every screen at once without their unload handlers (tests,
    // program end).
    static void destroyAll();

private:
    static QWidget* lookup(std::type_index key);
    static void store(std::type_index key, QWidget* widget, StationForm* form);
    static void runLoad(std::type_index key, StationForm* form);
    static void unload(std::type_index key);
};
