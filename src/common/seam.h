#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// The one process-wide instance behind a seam (clock, launcher, dialogs,
// camera, ...): the production one until a test installs a replacement.
// `Production` is what a fresh process starts with; void leaves the seam
// empty until something is installed.
template <class Interface, class Production = void>
class SeamInstance {
public:
    static Interface* get() { return slot().get(); }

    // Installs a replacement and returns the previous one.
    static std::unique_ptr<Interface> install(std::unique_ptr<Interface> replacement)
    {
        std::swap(slot(), replacement);
        return replacement;
    }

private:
    static std::unique_ptr<Interface>& slot()
    {
        static std::unique_ptr<Interface> instance = [] {
            if constexpr (std::is_void_v<Production>)
                return std::unique_ptr<Interface>();
            else
                return std::unique_ptr<Interface>(std::make_unique<Production>());
        }();
        return instance;
    }
};
