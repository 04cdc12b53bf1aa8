// The Windows interfaces of this platform, in one include, as the package's code expects.
// Each area has its own header under win/.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/devmode.h"
#include "platform/handles.h"

// Areas that are still being brought up join as their headers appear.
#if __has_include("win/strings.h")
#include "win/strings.h"
#endif
#if __has_include("win/rect.h")
#include "win/rect.h"
#endif
#if __has_include("win/environment.h")
#include "win/environment.h"
#endif
#if __has_include("win/memory.h")
#include "win/memory.h"
#endif
#if __has_include("win/sync.h")
#include "win/sync.h"
#endif
#if __has_include("win/files.h")
#include "win/files.h"
#endif
#if __has_include("win/profile.h")
#include "win/profile.h"
#endif
#if __has_include("win/clock.h")
#include "win/clock.h"
#endif
#if __has_include("win/kernel.h")
#include "win/kernel.h"
#endif
#if __has_include("win/module.h")
#include "win/module.h"
#endif
#if __has_include("win/process.h")
#include "win/process.h"
#endif
#if __has_include("win/security.h")
#include "win/security.h"
#endif
#if __has_include("win/shutdown.h")
#include "win/shutdown.h"
#endif
#if __has_include("win/lm.h")
#include "win/lm.h"
#endif
#if __has_include("win/setupapi.h")
#include "win/setupapi.h"
#endif
#if __has_include("win/sysinfo.h")
#include "win/sysinfo.h"
#endif
#if __has_include("win/registry.h")
#include "win/registry.h"
#endif
#if __has_include("win/spool.h")
#include "win/spool.h"
#endif
#if __has_include("win/gdi.h")
#include "win/gdi.h"
#endif
#if __has_include("win/ddi.h")
#include "win/ddi.h"
#endif
#if __has_include("win/user.h")
#include "win/user.h"
#endif
#if __has_include("win/menus.h")
#include "win/menus.h"
#endif
#if __has_include("win/commctrl.h")
#include "win/commctrl.h"
#endif
#if __has_include("win/prsht.h")
#include "win/prsht.h"
#endif
#if __has_include("win/compstui.h")
#include "win/compstui.h"
#endif
#if __has_include("win/commdlg.h")
#include "win/commdlg.h"
#endif
#if __has_include("win/shlobj.h")
#include "win/shlobj.h"
#endif
