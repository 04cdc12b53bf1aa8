// The settings file: a user's job settings as an initialisation file with the sections
// [VERSION] (model, version "100") and [SETTING] (one key per setting). The model's default
// settings file (driver stem + ".DSG") and the users' saved files share the format.
#pragma once

#include "common/description.h"
#include "common/devmode.h"
#include "windows.h"

#define SETTINGS_VERSION_SECTION u"VERSION"
#define SETTINGS_SECTION u"SETTING"
#define SETTINGS_VERSION u"100"
// The largest settings file that is read: a larger one is no settings file.
#define SETTINGS_FILE_MAX_BYTES (1u << 20)

// Bits of adv_dispmsg_mask that the adv_dispmsg_sel_* keys stand for (bit n = status
// code 256 + n).
#define DISPMSG_MASK_FROM_KEYS 0x710C8Fu

// Keys that stand for one bit each: the adv_dispmsg_sel_* keys (bits of adv_dispmsg_mask)
// and the stg_* keys (bits of stg_mask), in the order the files carry them.
struct SettingsMaskKey {
    const char16_t* key;
    DWORD bit;
};
#define SETTINGS_DISPMSG_KEYS 11
#define SETTINGS_STG_KEYS 5
extern const SettingsMaskKey kSettingsDispMsgKeys[SETTINGS_DISPMSG_KEYS];
extern const SettingsMaskKey kSettingsStgKeys[SETTINGS_STG_KEYS];

// Reads the file over the device mode. TRUE when the file was read (version "100"); FALSE
// when it is missing or of another version, and then nothing changes.
BOOL ReadSettingsFile(DEVMODEW* devmode, DevModePrivate* priv, LPCWSTR path, const PrinterDescription* description);
