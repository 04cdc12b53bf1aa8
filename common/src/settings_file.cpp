/*
 * Loads a settings INI file into the public and private device-mode fields. The file must name the
 * expected version, and if it does not, nothing is written. Each key that is read falls back to a
 * value from the printer description: the selected option, or a feature default. Every private
 * field that has no key is reset to the description's value or to a fixed value, so the result
 * does not depend on what p held before, apart from the flag and mode bits that are not touched.
 */
#include "common/settings_file.h"

#include "ini_reader.h"
#include "platform/text.h"

// Each key controls one bit of adv_dispmsg_mask. The bits are not contiguous, so any bit not in
// this table stays clear after a read.
const SettingsMaskKey kSettingsDispMsgKeys[SETTINGS_DISPMSG_KEYS] = {
    {u"adv_dispmsg_sel_offline", 1u << 0},   {u"adv_dispmsg_sel_other", 1u << 1},
    {u"adv_dispmsg_sel_jam", 1u << 2},       {u"adv_dispmsg_sel_motorerr", 1u << 3},
    {u"adv_dispmsg_sel_dooropen", 1u << 7},  {u"adv_dispmsg_sel_nopap", 1u << 10},
    {u"adv_dispmsg_sel_papend", 1u << 11},   {u"adv_dispmsg_sel_cooling", 1u << 16},
    {u"adv_dispmsg_sel_paperr", 1u << 20},   {u"adv_dispmsg_sel_analog", 1u << 21},
    {u"adv_dispmsg_sel_feeding", 1u << 22},
};

// Each key sets one bit of stg_mask when its value is nonzero.
const SettingsMaskKey kSettingsStgKeys[SETTINGS_STG_KEYS] = {
    {u"stg_copies", STG_COPIES}, {u"stg_enlarge", STG_ENLARGE}, {u"stg_gamma", STG_GAMMA},
    {u"stg_tone", STG_TONE},     {u"stg_sharpness", STG_SHARPNESS},
};

BOOL ReadSettingsFile(DEVMODEW* dm, DevModePrivate* p, LPCWSTR path, const PrinterDescription* d) {
    if (!dm || !p) return FALSE;
    common_io::IniFile ini;
    if (!ini.Load(path, SETTINGS_FILE_MAX_BYTES)) return FALSE;
    auto version = ini.Get(SETTINGS_VERSION_SECTION, u"version");
    // The version is compared case-insensitively. A missing or different version returns before dm
    // or p is touched.
    if (!version || !platform::EqualsIgnoreCase(*version, SETTINGS_VERSION)) return FALSE;

    auto get = [&](const char16_t* key, LONG fallback) { return ini.GetInt(SETTINGS_SECTION, key, fallback); };
    const OptionNode* paper = GetSelectedOption(d, FEATURE_PAPER);

    // The values are narrowed to the width of each field with a plain cast and no range check.
    dm->dmPaperSize = static_cast<SHORT>(get(u"main_size", paper ? AsPaper(paper)->paperId : 0));
    dm->dmCopies = static_cast<SHORT>(get(u"main_copies", FeatureDefault(d, FEATURE_COPIES)));
    p->main_scaling = static_cast<WORD>(get(u"main_scaling", FeatureDefault(d, FEATURE_SCALING)));
    p->main_enlarge = static_cast<WORD>(get(u"main_enlarge", 0));
    p->main_interpolation = static_cast<WORD>(get(u"main_interpolation", SelectedValue(d, FEATURE_INTERPOLATION, 20, 0)));

    // main_splitscreen is an index into the split-screen options; out-of-range indexes take
    // the first. A description without split-screen options leaves the fields alone.
    LONG split = get(u"main_splitscreen", GetSelectedIndex(d, FEATURE_SPLIT_SCREEN));
    if (split < 0 || split >= GetOptionCount(d, FEATURE_SPLIT_SCREEN)) split = 0;
    if (const OptionNode* option = GetOptionAt(d, FEATURE_SPLIT_SCREEN, split)) {
        p->main_splitscreen = OptionU16(option, 24);
        p->split_gap = OptionU16(option, 26);
    }

    p->main_screenorder = static_cast<WORD>(get(u"main_screenorder", SelectedValue(d, FEATURE_SCREEN_ORDER, 20, 1)));
    // Only DMPF_PRINT_NOW is changed here, and the other flag bits are kept.
    if (get(u"main_printnow", 0)) p->flags |= DMPF_PRINT_NOW;
    else p->flags &= ~DMPF_PRINT_NOW;
    // When the key is missing, the selected paper's own orientation decides, and any nonzero value
    // read from the file means landscape.
    LONG landscapeDefault = (paper && AsPaper(paper)->orientation == DMORIENT_LANDSCAPE) ? 1 : 0;
    dm->dmOrientation = get(u"main_orientation", landscapeDefault) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;

    p->adj_gamma = static_cast<WORD>(get(u"adj_gamma", SelectedValue(d, FEATURE_GAMMA, 20, 0)));
    p->adj_tone = static_cast<SHORT>(get(u"adj_tone", FeatureDefault(d, FEATURE_TONE)));
    p->adj_dark = static_cast<SHORT>(get(u"adj_dark", FeatureDefault(d, FEATURE_DARK)));
    p->adj_light = static_cast<SHORT>(get(u"adj_light", FeatureDefault(d, FEATURE_LIGHT)));
    p->adj_sharpness = static_cast<SHORT>(get(u"adj_sharpness", FeatureDefault(d, FEATURE_SHARPNESS)));

    // The mask is built from zero, so a missing stg key leaves its bit clear.
    p->stg_mask = 0;
    for (const SettingsMaskKey& k : kSettingsStgKeys)
        if (get(k.key, 0)) p->stg_mask |= static_cast<WORD>(k.bit);

    p->msg_dispmsg = get(u"msg_dispmsg", 1) ? 1 : 0;
    // Bit 2 of msg_mode follows msg_adjposition and bit 1 follows msg_simple. Any other bits of
    // msg_mode are kept.
    if (get(u"msg_adjposition", 0)) p->msg_mode |= 2;
    else p->msg_mode &= ~2u;
    p->msg_horizontal = static_cast<SHORT>(get(u"msg_horizontal", 0));
    p->msg_vertical = static_cast<SHORT>(get(u"msg_vertical", 0));
    if (get(u"msg_simple", 0)) p->msg_mode |= 1;
    else p->msg_mode &= ~1u;

    // Only exactly 1 turns the setting on, so a value of 2 gives 0.
    p->adv_dispmsg_sel = get(u"adv_dispmsg_sel", 0) == 1 ? 1 : 0;
    p->adv_dispmsg_mask = 0;
    // These keys default to 1, so a missing key turns its bit on, while a key set to 0 turns it
    // off.
    for (const SettingsMaskKey& k : kSettingsDispMsgKeys)
        if (get(k.key, 1)) p->adv_dispmsg_mask |= k.bit;
    p->adv_freesize = static_cast<WORD>(get(u"adv_freesize", 1));
    LONG mirror = get(u"adv_mirror", 0);
    // Values outside 1..3 become 0. For example, 4 and -1 both give 0.
    p->adv_mirror = (mirror >= 1 && mirror <= 3) ? static_cast<WORD>(mirror) : 0;
    p->adv_wr_advsettings = get(u"adv_wr_advsettings", 0) == 1 ? 1 : 0;

    // Fields without a key: back to the description's values.
    p->adjustr = FeatureDefault(d, FEATURE_ADJUST_R);
    p->adjustg = FeatureDefault(d, FEATURE_ADJUST_G);
    p->adjustb = FeatureDefault(d, FEATURE_ADJUST_B);
    p->color_matching = 0;
    p->profile = SelectedValue(d, FEATURE_COLOR_PROFILE, 20, 0);
    p->profile_mask = SelectedValue(d, FEATURE_COLOR_PROFILE, 22, 0);
    p->lut_enabled = 0;
    std::fill(std::begin(p->lutfile), std::end(p->lutfile), u'\0');
    const OptionNode* device = GetFirstOption(d, FEATURE_DEVICE);
    p->graybalance_type = device ? OptionU16(device, 24) : 0;
    p->adjust_chart = 0;
    p->graybalance_x = FeatureDefault(d, FEATURE_GRAYBALANCE_X);
    p->graybalance_y = FeatureDefault(d, FEATURE_GRAYBALANCE_Y);
    p->graybalance_step = FeatureDefault(d, FEATURE_GRAYBALANCE_STEP, 1);
    p->graybalance_a = FeatureDefault(d, FEATURE_GRAYBALANCE_A);
    p->graybalance_b = FeatureDefault(d, FEATURE_GRAYBALANCE_B);
    // When no laminate option is selected, the fallback is 0xFFFF, the same value that cut_choice
    // is given below.
    p->laminate = SelectedValue(d, FEATURE_LAMINATE, 20, 0xFFFF);
    const OptionNode* switches = GetFirstOption(d, FEATURE_UI_SWITCHES);
    p->handlemode = switches ? OptionU16(switches, 30) : 0;
    p->cut_choice = 0xFFFF;
    p->cutcount_div = 0;
    p->cutcount_act = 0;
    // Without a device option, chart_grid is 1 while graybalance_type is 0.
    p->chart_grid = device ? OptionU16(device, 26) : 1;
    p->use_margins = 0;
    p->print_adjust = 0;
    p->printadjust_pattern = 0;
    p->printadjust_color = 0;
    std::fill(std::begin(p->reserved1), std::end(p->reserved1), WORD{0});
    p->printadjust_step = 2;
    p->printadjust_patterns = 0;
    std::fill(std::begin(p->hue), std::end(p->hue), SHORT{0});
    std::fill(std::begin(p->sat), std::end(p->sat), SHORT{0});
    std::fill(std::begin(p->val), std::end(p->val), SHORT{0});
    std::fill(std::begin(p->intensity), std::end(p->intensity), SHORT{0});
    // Only the save-thumbnail flag is cleared, so any other flags set earlier stay as they are.
    p->flags &= ~DMPF_SAVE_THUMBNAIL;
    std::fill(std::begin(p->template_folder), std::end(p->template_folder), u'\0');
    std::fill(std::begin(p->lamitextfile), std::end(p->lamitextfile), u'\0');
    p->prt_border = 0;

    SHORT direction = static_cast<SHORT>(get(u"adv_papreg_direction", 2));
    // The default of 2 and any value from 2 up become 0, while 0, 1 and negative values are kept
    // as read.
    p->adv_papreg_direction = direction >= 2 ? 0 : direction;
    return TRUE;
}
