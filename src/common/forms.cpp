/*
 * Keeps one widget per screen type in a process-wide map keyed by type. The widget is held through
 * a QPointer, so a screen deleted elsewhere drops out at the next lookup or count. Loading stores
 * the entry before Form_Load and removes it again if the load throws. Unloading removes the entry,
 * runs Form_Unload, then hides the widget, defers its deletion and may run the last-unloaded
 * action.
 */
#include "common/forms.h"

#include <QLoggingCategory>
#include <map>

Q_LOGGING_CATEGORY(lcForms, "station.forms")

namespace {
struct Entry {
    QPointer<QWidget> widget;
    StationForm* form = nullptr;
};

std::map<std::type_index, Entry>& registry()
{
    static std::map<std::type_index, Entry> forms;
    return forms;
}

std::function<void()>& onLastUnloaded()
{
    static std::function<void()> action;
    return action;
}

// Drops entries whose widget was destroyed by someone else.
void prune()
{
    auto& forms = registry();
    for (auto it = forms.begin(); it != forms.end();) {
        if (it->second.widget.isNull())
            it = forms.erase(it);
        else
            ++it;
    }
}
} // namespace

QWidget* Forms::lookup(std::type_index key)
{
    auto& forms = registry();
    const auto it = forms.find(key);
    if (it == forms.end())
        return nullptr;
    if (it->second.widget.isNull()) {
        forms.erase(it);
        return nullptr;
    }
    return it->second.widget.data();
}

void Forms::store(std::type_index key, QWidget* widget, StationForm* form)
{
    // A second store for the same key replaces the earlier entry.
    registry()[key] = Entry{widget, form};
}

void Forms::runLoad(std::type_index key, StationForm* form)
{
    try {
        form->Form_Load();
    } catch (...) {
        // A screen whose load failed is not loaded: the next reference
        // tries again from the start.
        auto& forms = registry();
        const auto it = forms.find(key);
        // The entry is removed only while it still belongs to this form, since the load may
        // already have unloaded or replaced it.
        if (it != forms.end() && it->second.form == form) {
            QPointer<QWidget> widget = it->second.widget;
            forms.erase(it);
            if (widget) {
                widget->hide();
                widget->deleteLater();
            }
        }
        throw;
    }
}

void Forms::unload(std::type_index key)
{
    auto& forms = registry();
    const auto it = forms.find(key);
    if (it == forms.end())
        return;
    // The entry is copied and erased before Form_Unload runs, so a handler that asks for the
    // screen again gets a new instance.
    Entry entry = it->second;
    forms.erase(it);
    if (entry.widget.isNull())
        return;

    // This destructor runs whether or not Form_Unload throws. The widget is still hidden and
    // scheduled for deletion before the exception reaches the caller.
    struct Finish {
        QPointer<QWidget> widget;
        ~Finish()
        {
            if (widget) {
                widget->hide();
                widget->deleteLater();
            }
            prune();
            if (registry().empty() && onLastUnloaded())
                onLastUnloaded()();
        }
    } finish{entry.widget};
    entry.form->Form_Unload();
}

int Forms::loadedCount()
{
    prune();
    return static_cast<int>(registry().size());
}

void Forms::setOnLastUnloaded(std::function<void()> action)
{
    onLastUnloaded() = std::move(action);
}

void Forms::destroyAll()
{
    // The map is moved out and cleared first, so destructors that touch the registry find it
    // empty. Widgets already gone yield nullptr, and deleting nullptr does nothing.
    auto forms = std::move(registry());
    registry().clear();
    for (auto& [key, entry] : forms)
        delete entry.widget.data();
}
