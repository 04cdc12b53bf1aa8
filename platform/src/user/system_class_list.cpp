// The list of the system's window classes.
#include "user/system_classes.h"

namespace platform::user {

std::vector<SystemClass> SystemClassList() { return {}; }

}  // namespace platform::user
