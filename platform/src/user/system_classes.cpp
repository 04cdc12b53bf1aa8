// The system's window classes: the standard controls and the dialog class.
#include <mutex>

#include "user/user_internal.h"
#include "user/system_classes.h"

namespace platform::user {

void EnsureSystemClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const SystemClass& cls : SystemClassList())
            RegisterSystemClass(cls.name, cls.proc, cls.style, cls.wndExtra, cls.atom);
    });
}

}  // namespace platform::user
