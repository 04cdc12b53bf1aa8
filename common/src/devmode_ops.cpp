/*
 * Builds, merges and converts this driver's device modes, a public DEVMODEW followed by the
 * private DevModePrivate. BuildDefaultDevMode fills both parts from the printer description's
 * defaults, derives the paper fields through ApplyPaperMetrics, then lets the model's default
 * settings file override them. GetPrinterDefaultDevMode merges the printer's stored device mode
 * over that through MergeDevMode, which reconciles a caller's buffer in a working copy with
 * ConvertDevMode and takes its fields one rule at a time. ConvertDevMode is the size-reconciling
 * copy that the merge, the spooler conversion and CopyDevModeOut all rely on, and paper lookups
 * walk the description's paper list.
 */
#include "common/devmode_ops.h"

#include <algorithm>
#include <cstddef>

#include "common/job_info.h"
#include "common/printer_access.h"
#include "common/settings_file.h"

namespace {

const OptionNode* DeviceOption(const PrinterDescription* d) { return GetFirstOption(d, FEATURE_DEVICE); }

// unique4: the first up to four characters of the model id (low bytes), padded with
// spaces, then a 0 byte and a space.
void FillUnique4(DevModePrivate& p, const PrinterDescription* d) {
    // Example: model id "XY" gives 'X', 'Y', two spaces, then the 0 at index 4; any byte past
    // index 4 keeps the space from this fill.
    std::fill(std::begin(p.unique4), std::end(p.unique4), ' ');
    if (const WCHAR* model = FeatureString(d, FEATURE_MODEL_ID))
        for (int i = 0; i < 4 && model[i]; ++i) p.unique4[i] = static_cast<char>(model[i] & 0xFF);
    p.unique4[4] = 0;
}

// A private part taken from a caller: its strings end inside their fields and its model
// tag is this description's.
void SanitizePrivate(DevModePrivate& p, const PrinterDescription* d) {
    // A caller's strings may arrive without a terminator; forcing the last character to zero keeps
    // later reads inside each field.
    p.lutfile[DEVMODE_LUTFILE_CHARS - 1] = 0;
    p.template_folder[DEVMODE_TEMPLATE_CHARS - 1] = 0;
    p.lamitextfile[DEVMODE_LAMITEXT_CHARS - 1] = 0;
    // Whatever tag the caller carried is replaced, so the tag always names this description's
    // model.
    FillUnique4(p, d);
}

WORD GrayBalanceType(const PrinterDescription* d) {
    const OptionNode* device = DeviceOption(d);
    // The value at offset 24 of the device option is returned as is unless it is 3, which is
    // resolved by the gray-balance mode string.
    WORD kind = device ? OptionU16(device, 24) : 0;
    if (kind != 3) return kind;
    const WCHAR* mode = FeatureString(d, FEATURE_GRAYBALANCE_MODE);
    // Example: mode "1" gives 1; any other first character, or no mode string at all, gives 2.
    return (mode && mode[0] == u'1') ? 1 : 2;
}

WORD SpecVersionForSize(WORD size, WORD fallback) {
    switch (size) {
        case DEVMODE_SIZE_320: return 0x0320;
        case DEVMODE_SIZE_400: return 0x0400;
        case DEVMODE_SIZE_401: return 0x0401;
        // Unknown sizes keep the fallback; ConvertDevMode refuses a result of 0.
        default: return fallback;
    }
}

// Unlike FindPaperOption this does not fall back to the selected paper, so an unknown id leaves
// the caller's target as it was.
const PaperOption* PaperById(const PrinterDescription* d, WORD paperId) {
    for (const OptionNode* o = GetFirstOption(d, FEATURE_PAPER); o; o = NextOption(o))
        if (AsPaper(o)->paperId == paperId) return AsPaper(o);
    return nullptr;
}

const PaperOption* PaperByFormName(const PrinterDescription* d, const WCHAR (&formName)[CCHFORMNAME]) {
    WCHAR name[CCHFORMNAME];
    // The bounded copy ends the caller's name within CCHFORMNAME - 1 characters even when it came
    // unterminated; the comparison below is exact and case-sensitive.
    CopyWideBounded(name, formName, CCHFORMNAME);
    std::u16string_view wanted(name);
    for (const OptionNode* o = GetFirstOption(d, FEATURE_PAPER); o; o = NextOption(o)) {
        const WCHAR* optionName = OptionName(o);
        if (optionName && std::u16string_view(optionName) == wanted) return AsPaper(o);
    }
    return nullptr;
}

void SetFormName(DEVMODEW& dm, const PaperOption* paper) {
    // Names longer than CCHFORMNAME - 1 characters are cut.
    CopyWideBounded(dm.dmFormName, OptionName(reinterpret_cast<const OptionNode*>(paper)), CCHFORMNAME);
}

// The paper by its id, with its form name and dimensions; `fields` say so.
void SelectPaper(DriverDevMode* target, const PaperOption* paper, DWORD fields) {
    SetFormName(target->dm, paper);
    target->dm.dmPaperSize = static_cast<SHORT>(paper->paperId);
    SetPaperDimensions(target, &target->dm, paper);
    target->dm.dmFields |= fields;
}

// Step 9 of the merge: the paper by id or by form name.
void ResolvePaper(const DEVMODEW& caller, DriverDevMode* target, const PrinterDescription* d) {
    // A paper id wins over a form name when the caller sets both flags; an id or name not in the
    // list changes nothing.
    if (caller.dmFields & DM_PAPERSIZE) {
        const PaperOption* paper = PaperById(d, static_cast<WORD>(caller.dmPaperSize));
        if (!paper) return;
        SelectPaper(target, paper, DM_PAPERSIZE);
    } else if (caller.dmFields & DM_FORMNAME) {
        const PaperOption* paper = PaperByFormName(d, caller.dmFormName);
        if (!paper) return;
        target->dm.dmPaperSize = static_cast<SHORT>(paper->paperId);
        SetPaperDimensions(target, &target->dm, paper);
        target->dm.dmFields |= DM_FORMNAME;
    }
}

}  // namespace

BOOL BuildDefaultDevMode(DriverDevMode* out, LPCWSTR deviceName, const PrinterDescription* d, HANDLE printer) {
    // HasRequiredFeatures guarantees the device option and a selected paper, so `device` and
    // `paper` below are non-null.
    if (!out || !HasRequiredFeatures(d)) return FALSE;
    const OptionNode* device = DeviceOption(d);
    const PaperOption* paper = AsPaper(GetSelectedOption(d, FEATURE_PAPER));

    // Every field not set below stays zero, including the device name's terminator.
    std::memset(out, 0, sizeof *out);
    DEVMODEW& dm = out->dm;
    DevModePrivate& p = out->priv;

    if (deviceName) {
        size_t length = 0;
        while (length < CCHDEVICENAME && deviceName[length]) ++length;
        // The name is taken only when it fits with its terminator; 32 or more characters leave
        // dmDeviceName empty.
        if (length < CCHDEVICENAME) std::copy(deviceName, deviceName + length, dm.dmDeviceName);
    }
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = DRIVER_VERSION;
    dm.dmSize = DEVMODE_PUBLIC_SIZE;
    dm.dmDriverExtra = DEVMODE_PRIVATE_SIZE;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_FORMNAME;
    // Any orientation code other than landscape becomes portrait.
    dm.dmOrientation = paper->orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmPaperSize = static_cast<SHORT>(paper->paperId);
    // Length is always the longer side and width the shorter, e.g. 1500 x 1000 gives width 1000,
    // length 1500.
    dm.dmPaperLength = static_cast<SHORT>(std::max(paper->width, paper->height));
    dm.dmPaperWidth = static_cast<SHORT>(std::min(paper->width, paper->height));
    dm.dmScale = 100;
    dm.dmCopies = FeatureDefault(d, FEATURE_COPIES);
    dm.dmDefaultSource = DMBIN_FORMSOURCE;
    // The resolution at offset 20 of the device option serves print quality, Y resolution and log
    // pixels alike.
    SHORT dpi = static_cast<SHORT>(OptionU16(device, 20));
    dm.dmPrintQuality = dpi;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmYResolution = dpi;
    dm.dmTTOption = DMTT_BITMAP;
    dm.dmCollate = DMCOLLATE_TRUE;
    SetFormName(dm, paper);
    dm.dmLogPixels = static_cast<WORD>(dpi);
    dm.dmBitsPerPel = 24;
    dm.dmPelsWidth = static_cast<DWORD>(paper->pixelWidth);
    dm.dmPelsHeight = static_cast<DWORD>(paper->pixelHeight);

    p.signature = PRIVATE_DEVMODE_SIGNATURE;
    FillUnique4(p, d);
    p.flags = DMPF_BIT0 | DMPF_ALLOW_JOURNAL;
    // Here only the value 1 sets the chart flag; MergeDevMode also accepts 3.
    if (OptionU16(device, 30) == 1) p.flags |= DMPF_PRINTER_CHART;

    p.graybalance_type = GrayBalanceType(d);
    p.chart_grid = OptionU16(device, 26);
    p.color_matching = 0;
    p.profile = SelectedValue(d, FEATURE_COLOR_PROFILE, 20, 0);
    p.profile_mask = SelectedValue(d, FEATURE_COLOR_PROFILE, 22, 0);
    p.lut_enabled = 0;
    p.adjustr = FeatureDefault(d, FEATURE_ADJUST_R);
    p.adjustg = FeatureDefault(d, FEATURE_ADJUST_G);
    p.adjustb = FeatureDefault(d, FEATURE_ADJUST_B);
    p.adj_sharpness = FeatureDefault(d, FEATURE_SHARPNESS);
    p.adj_dark = FeatureDefault(d, FEATURE_DARK);
    p.adj_tone = FeatureDefault(d, FEATURE_TONE);
    p.adj_light = FeatureDefault(d, FEATURE_LIGHT);
    p.adjust_chart = 0;
    p.graybalance_x = FeatureDefault(d, FEATURE_GRAYBALANCE_X);
    p.graybalance_y = FeatureDefault(d, FEATURE_GRAYBALANCE_Y);
    p.graybalance_step = FeatureDefault(d, FEATURE_GRAYBALANCE_STEP, 1);
    p.graybalance_a = FeatureDefault(d, FEATURE_GRAYBALANCE_A);
    p.graybalance_b = FeatureDefault(d, FEATURE_GRAYBALANCE_B);
    p.chart_neutral = 1;
    p.main_scaling = static_cast<WORD>(FeatureDefault(d, FEATURE_SCALING));

    // Must follow the public fields: it looks the paper up by dmPaperSize, and withCut TRUE also
    // fills cut_choice.
    ApplyPaperMetrics(out, &p.paper_id, d, TRUE);

    // 0xFFFF stands when the description has no selected laminate option.
    p.laminate = SelectedValue(d, FEATURE_LAMINATE, 20, 0xFFFF);
    p.main_enlarge = 0;
    p.main_interpolation = SelectedValue(d, FEATURE_INTERPOLATION, 20, 0);
    p.use_margins = 0;
    p.handlemode = 1;
    p.print_adjust = 0;
    p.printadjust_step = 2;
    p.main_screenorder = 1;
    p.msg_dispmsg = 1;
    p.adv_dispmsg_mask = DEFAULT_DISPMSG_MASK;

    WCHAR settings[MAX_PATH];
    // Read last so that its keys override the description defaults; without a handle, or when the
    // path or file fails, the defaults stand and the result is still TRUE.
    if (printer && PathFromDriverStem(printer, nullptr, settings, MAX_PATH, SUFFIX_DEFAULT_SETTINGS))
        ReadSettingsFile(&dm, &p, settings, d);
    return TRUE;
}

BOOL GetPrinterDefaultDevMode(DriverDevMode* out, LPCWSTR deviceName, const PrinterDescription* d, HANDLE printer) {
    if (!BuildDefaultDevMode(out, deviceName, d, printer)) return FALSE;
    // The stored device mode is optional: a failed read or merge still leaves a usable default.
    if (auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2))) {
        if (info->pDevMode) MergeDevMode(out, info->pDevMode, d, printer);
        GlobalFree(info);
    }
    return TRUE;
}

BOOL MergeDevMode(DriverDevMode* target, const DEVMODEW* caller, const PrinterDescription* d, HANDLE printer,
                  DWORD callerBytes) {
    // No caller means nothing to merge, which counts as success.
    if (!caller) return TRUE;
    if (!target) return FALSE;
    // A caller's buffer of known size must hold the size fields before they are read.
    constexpr DWORD kSizeFieldsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
    // callerBytes 0 means the size is unknown and these checks are skipped; e.g. dmSize 220 plus
    // dmDriverExtra 100 against 300 bytes is refused.
    if (callerBytes != 0 && callerBytes < kSizeFieldsEnd) return FALSE;
    if (callerBytes != 0 && static_cast<DWORD>(caller->dmSize) + caller->dmDriverExtra > callerBytes) return FALSE;

    auto* work = static_cast<DriverDevMode*>(GlobalAlloc(GMEM_FIXED, sizeof(DriverDevMode)));
    if (!work) return FALSE;
    // The copy starts as the target so ConvertDevMode writes into the target's own sizes; the
    // target itself is untouched until conversion succeeds.
    std::memcpy(work, target, sizeof *work);
    if (ConvertDevMode(caller, &work->dm) <= 0) {
        GlobalFree(work);
        return FALSE;
    }
    // From here on the caller's fields are read from the working copy, which holds them
    // as far as both sizes reach.
    const DEVMODEW& c = work->dm;
    DEVMODEW& t = target->dm;

    if (c.dmFields & DM_ORIENTATION) {
        t.dmFields |= DM_ORIENTATION;
        // An orientation other than portrait or landscape falls back to portrait.
        t.dmOrientation = (c.dmOrientation == DMORIENT_PORTRAIT || c.dmOrientation == DMORIENT_LANDSCAPE)
                              ? c.dmOrientation : static_cast<SHORT>(DMORIENT_PORTRAIT);
    }
    // Scaling is never taken from a caller: DM_SCALE is cleared and the scale reset to 100.
    t.dmFields &= ~static_cast<DWORD>(DM_SCALE);
    t.dmScale = 100;
    if (c.dmFields & DM_COPIES) {
        t.dmFields |= DM_COPIES;
        const OptionNode* copies = GetFirstOption(d, FEATURE_COPIES);
        SHORT value = c.dmCopies;
        if (copies) {
            // Example: a copies range of 1 to 999 turns a request for 0 into 1; without a copies
            // feature the value passes unclamped.
            value = std::max(value, OptionI16(copies, OPT_RANGE_MIN));
            value = std::min(value, OptionI16(copies, OPT_RANGE_MAX));
        }
        t.dmCopies = value;
    }
    // Collation is always off after a merge, although the default sets it on.
    t.dmCollate = DMCOLLATE_FALSE;

    // The caller's private part is taken only when it is whole and this driver's.
    if (caller->dmDriverExtra == DEVMODE_PRIVATE_SIZE && work->priv.signature == PRIVATE_DEVMODE_SIGNATURE) {
        target->priv = work->priv;
        SanitizePrivate(target->priv, d);
    }

    // While pages of an earlier job wait for a split-screen sheet, this job fills that sheet:
    // its split settings, and its paper below, are the sheet's.
    SHORT sheetPaper = 0;
    if (auto* info = static_cast<JobInfo*>(GlobalAlloc(GMEM_FIXED, sizeof(JobInfo)))) {
        // sheetPaper stays 0 unless there is a printer handle, the job information reads and
        // RestoreSplitState succeeds; a failed allocation skips the step.
        if (printer && ReadJobInfo(info, nullptr, printer) && RestoreSplitState(info, target))
            sheetPaper = info->devmode.dm.dmPaperSize;
        GlobalFree(info);
    }

    ResolvePaper(c, target, d);
    // The job's own paper choice does not apply to a sheet that waits: its pages would be made
    // on one paper and printed on another, and the job would name a paper it is not printed on.
    if (const PaperOption* paper = sheetPaper != 0 ? PaperById(d, static_cast<WORD>(sheetPaper)) : nullptr)
        SelectPaper(target, paper, DM_PAPERSIZE | DM_FORMNAME);
    // withCut FALSE keeps the cut choice that came with the private part; the other paper fields
    // follow whichever paper was settled above.
    ApplyPaperMetrics(target, &target->priv.paper_id, d, FALSE);

    if (const OptionNode* device = DeviceOption(d)) {
        WORD chart = OptionU16(device, 30);
        // 1 sets the chart flag, 2 the no-preview flag, 3 both; the merge only adds these flags,
        // never clears them.
        if (chart == 1 || chart == 3) target->priv.flags |= DMPF_PRINTER_CHART;
        if (chart == 2 || chart == 3) target->priv.flags |= DMPF_CHART_NO_PREVIEW;
    }
    // Only color_matching 2 selects system colour matching.
    t.dmICMMethod = target->priv.color_matching == 2 ? DMICMMETHOD_SYSTEM : DMICMMETHOD_NONE;
    t.dmICMIntent = 0;
    t.dmFields |= DM_ICMMETHOD | DM_ICMINTENT;
    GlobalFree(work);
    return TRUE;
}

void SetPaperDimensions(const DriverDevMode* direction, DEVMODEW* dm, const PaperOption* paper) {
    if (!dm || !paper) return;
    LONG a = paper->width, b = paper->height;
    // Sides swap only when adv_papreg_direction is 1 and the direction's paper is landscape; a
    // null direction never swaps.
    bool swapped = direction && direction->priv.adv_papreg_direction == 1 && direction->priv.paper_landscape == 1;
    dm->dmPaperWidth = static_cast<SHORT>(swapped ? std::max(a, b) : std::min(a, b));
    dm->dmPaperLength = static_cast<SHORT>(swapped ? std::min(a, b) : std::max(a, b));
}

BOOL ApplyPaperMetrics(DriverDevMode* dm, WORD* paperIdField, const PrinterDescription* d, BOOL withCut) {
    if (!dm) return FALSE;
    const PaperOption* paper = nullptr;
    int index = 0;
    // Only the first 32 papers are searched; a paper beyond them falls back to the selected one.
    for (const OptionNode* o = GetFirstOption(d, FEATURE_PAPER); o && index < PAPER_TABLE_MAX; o = NextOption(o), ++index)
        if (AsPaper(o)->paperId == static_cast<WORD>(dm->dm.dmPaperSize)) {
            paper = AsPaper(o);
            break;
        }
    if (!paper) {
        const OptionNode* selected = GetSelectedOption(d, FEATURE_PAPER);
        // FALSE only here or for a null device mode; nothing has been written yet.
        if (!selected) return FALSE;
        paper = AsPaper(selected);
    }
    DevModePrivate& p = dm->priv;
    SHORT m = paper->freeBorderless;
    // The decimal digits of freeBorderless decide both flags: 11 sets both, 10 only free size, 1
    // only borderless.
    p.borderless = (m % 10) != 0;
    p.paper_freesize = (m / 10) != 0;
    p.rotation_code = paper->rotation;
    // A square paper counts as portrait.
    p.paper_landscape = paper->width > paper->height ? 1 : 0;
    LONG w = paper->pixelWidth, h = paper->pixelHeight;
    // Same swap rule as SetPaperDimensions, using the landscape value just set.
    bool swapped = p.adv_papreg_direction == 1 && p.paper_landscape == 1;
    dm->dm.dmPelsWidth = static_cast<DWORD>(swapped ? std::max(w, h) : std::min(w, h));
    dm->dm.dmPelsHeight = static_cast<DWORD>(swapped ? std::min(w, h) : std::max(w, h));
    WORD* paperId = paperIdField ? paperIdField : &p.paper_id;
    *paperId = paper->printerPaperId;
    std::copy(std::begin(paper->mediaIds), std::end(paper->mediaIds), p.mediasize);

    if (withCut) {
        const OptionNode* cut = paper->cutSlot != 0 ? GetSelectedCutOption(d, paper->cutSlot) : nullptr;
        // No cut slot, or no selected cut option, gives 0.
        p.cut_choice = cut ? OptionU16(cut, 20) : 0;
    }
    DWORD count = 0;
    const OptionNode* layout = paper->layoutIndex >= 0 ? GetOptionAt(d, FEATURE_NUP_LAYOUT, paper->layoutIndex) : nullptr;
    if (layout) {
        // The layout option's value at offset 52 picks whether the count is read at offset 28
        // (when 0) or at 32.
        count = OptionU16(layout, 52) == 0 ? OptionU32(layout, 28) : OptionU32(layout, 32);
        p.flags |= DMPF_LAYOUT_PAPER;
    } else {
        p.flags &= ~DMPF_LAYOUT_PAPER;
    }
    // Without a layout the count is 0 and the layout flag is cleared; the DWORD is truncated to
    // WORD.
    p.cutcount_div = p.cutcount_act = static_cast<WORD>(count);
    return TRUE;
}

int ConvertDevMode(const DEVMODEW* in, DEVMODEW* out) {
    if (!in || !out) return -1;
    // Neither side may be shorter than the fields that every reader takes from it.
    if (in->dmSize < DEVMODE_SIZE_320 || out->dmSize < DEVMODE_SIZE_320) return -1;
    // An input with spec version 0 must have one of the three known public sizes.
    if (in->dmSpecVersion == 0 && in->dmSize != DEVMODE_SIZE_320 && in->dmSize != DEVMODE_SIZE_400 &&
        in->dmSize != DEVMODE_SIZE_401)
        return -1;
    WORD version = SpecVersionForSize(out->dmSize, out->dmSpecVersion);
    if (version == 0) return -1;

    WORD outSize = out->dmSize, outExtra = out->dmDriverExtra, outVersion = out->dmDriverVersion;
    size_t publicBytes = std::min(in->dmSize, outSize);
    // memmove, since input and output may share memory; the size and version fields it overwrote
    // are put back from the output's own values.
    std::memmove(out, in, publicBytes);
    out->dmSize = outSize;
    out->dmDriverExtra = outExtra;
    out->dmDriverVersion = outVersion;
    out->dmSpecVersion = version;

    size_t privateBytes = std::min(in->dmDriverExtra, outExtra);
    BYTE* outPrivate = reinterpret_cast<BYTE*>(out) + outSize;
    // The input's private part starts right after its public part and lands right after the
    // output's, as far as both extras reach.
    std::memmove(outPrivate, reinterpret_cast<const BYTE*>(in) + in->dmSize, privateBytes);
    if (privateBytes < outExtra) {
        // What the input did not carry is zero, and a private part that came only in part
        // must not pass for a whole one.
        std::memset(outPrivate + privateBytes, 0, outExtra - privateBytes);
        // Example: an input extra shorter than the output's zero-fills the rest and clears the
        // signature, so MergeDevMode will not take that private part.
        if (outExtra >= offsetof(DevModePrivate, signature) + sizeof(DWORD))
            std::memset(outPrivate + offsetof(DevModePrivate, signature), 0, sizeof(DWORD));
    }
    // Bytes copied; only positive results count as success.
    return static_cast<int>(publicBytes + privateBytes);
}

int ConvertDevModeForSpooler(LPCWSTR, const DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode,
                             const DevModeVersionInfo* info) {
    if (!needed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DevModeVersionInfo& v = info ? *info : kDevModeVersionInfo;
    switch (mode) {
        case CDM_CONVERT: {
            if (out) {
                // CDM_CONVERT uses the sizes already in `out`; a short `needed` or failed
                // conversion gives ERROR_INVALID_PARAMETER without reporting the size.
                LONG size = static_cast<LONG>(out->dmSize) + out->dmDriverExtra;
                if (*needed >= size && ConvertDevMode(in, out) > 0) {
                    *needed = size;
                    return 1;
                }
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        case CDM_CONVERT351: {
            const LONG size = DEVMODE_SIZE_320 + v.privateSize351;
            // When the buffer is missing or short, `needed` tells the caller the size to retry
            // with.
            if (!out || *needed < size) {
                *needed = size;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            // The header is set to the 3.20 form first so that ConvertDevMode converts into that
            // size.
            out->dmSize = DEVMODE_SIZE_320;
            out->dmSpecVersion = 0x0320;
            out->dmDriverVersion = v.driverVersion351;
            out->dmDriverExtra = v.privateSize351;
            if (ConvertDevMode(in, out) > 0) {
                *needed = size;
                return 1;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        case CDM_DRIVER_DEFAULT: {
            const LONG size = DEVMODE_PUBLIC_SIZE + v.privateSize;
            if (!out || *needed < size) {
                *needed = size;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            *needed = size;
            // 2 reports that `out` was not written; unknown modes return it too.
            return 2;
        }
        default:
            return 2;
    }
}

BOOL CopyDevModeOut(const DriverDevMode* working, const DEVMODEW* input, DEVMODEW* out, DWORD outBytes) {
    if (!working || !out) return FALSE;
    const DEVMODEW& w = working->dm;
    if (input) {
        // The output takes the smaller public size and the smaller private size of input and
        // working copy, each with the version field that belongs to it.
        const DEVMODEW& bySize = input->dmSize < w.dmSize ? *input : w;
        const DEVMODEW& byExtra = input->dmDriverExtra < w.dmDriverExtra ? *input : w;
        DWORD total = static_cast<DWORD>(bySize.dmSize) + byExtra.dmDriverExtra;
        // outBytes 0 skips the check here, but without an input a buffer of 0 bytes is always
        // refused.
        if (outBytes != 0 && total > outBytes) return FALSE;
        out->dmSize = bySize.dmSize;
        out->dmSpecVersion = bySize.dmSpecVersion;
        out->dmDriverExtra = byExtra.dmDriverExtra;
        out->dmDriverVersion = byExtra.dmDriverVersion;
        return ConvertDevMode(&w, out) > 0;
    }
    DWORD total = static_cast<DWORD>(w.dmSize) + w.dmDriverExtra;
    if (total > outBytes) return FALSE;
    std::memcpy(out, working, total);
    return TRUE;
}

WORD DevModeSpecVersionFromSize(const DEVMODEW* dm) {
    if (!dm) return 0;
    return SpecVersionForSize(dm->dmSize, dm->dmSpecVersion);
}

BOOL ResolvePaperSelection(const DEVMODEW* caller, DriverDevMode* target, const PrinterDescription* d) {
    // Always TRUE; a null device mode just leaves nothing to resolve.
    if (caller && target) ResolvePaper(*caller, target, d);
    return TRUE;
}
