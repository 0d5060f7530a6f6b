// The wizard's UI string table: every string ID the program loads, with the
// capacity in bytes of the buffer it is loaded into (terminator included),
// and the IDs that exist in the table but are never loaded. The resource
// script's string table (language 1028) holds one entry per ID listed here.
#pragma once

#include <array>
#include <cstdint>

namespace vk {

// Names for the IDs the pages use. Numbers without a name below are loaded
// but read by no page.
enum StringId : int {
  kStrNotFound = 0,  // the "no such string" value of lookups
  kStrCancel = 11011,
  kStrNext = 11012,
  kStrFrom = 11013,
  kStrTo = 11014,
  kStrBackup = 11018,
  kStrError113Title = 11028,
  kStrPowerTitle = 11029,
  kStrDeviceInfoCancelLine = 11031,
  kStrProgressStatus = 11033,
  kStrProgressStatusFirst = 11034,
  kStrCaption = 11035,
  kStrPreparationTitle = 11036,
  kStrCommonLine = 11039,
  kStrConfirmTitle = 11041,
  kStrModelLabel = 11042,
  kStrVersionLabel = 11043,
  kStrLanguageLabel = 11044,
  kStrError100Title = 11047,
  kStrExit = 11048,
  kStrError100ImageHeading = 11049,
  kStrError100Text = 11050,
  kStrDeviceInfoTitle = 11051,
  kStrDeviceInfoText = 11052,
  kStrDeviceInfoUpdateText = 11053,
  kStrRestoreCaption = 11054,
  kStrUpdate = 11055,
  kStrRestore = 11056,
  kStrWaitBox = 11057,
  kStrWelcomeTitle = 11058,
  kStrWelcomeText = 11059,
  kStrWelcomeWhat = 11060,
  kStrReadyEstimateWesternSerial = 11062,
  kStrReadyEstimateWesternUsb = 11063,
  kStrBack = 11065,
  kStrCompletionTitle = 11069,
  kStrFinish = 11070,
  kStrExitLine = 11074,
  kStrError101Title = 11075,
  kStrError102Title = 11076,
  kStrError103Title = 11077,
  kStrError104Title = 11078,
  kStrError113Recovery = 11081,
  kStrReadyEstimateSerial = 11094,
  kStrReadyEstimateUsb = 11095,
  kStrProgressEstimateSerial = 11096,
  kStrProgressEstimateUsb = 11097,
  kStrError110Title = 11098,
  kStrImageSizeLabel = 11099,
  kStrFlashSizeLabel = 11100,
  kStrMegabytes = 11103,
  kStrCompletionText = 11105,
  kStrReadyText = 11108,
  kStrProgressNotice = 11110,
  kStrProgressNoticeFirst = 11111,
  kStrProgressEstimateNbtUsb = 11112,
  kStrProgressEstimateNbtSerial = 11113,
  kStrError100DeviceIntro = 11115,
  kStrError101Text = 11116,
  kStrError102Text = 11117,
  kStrError103Text = 11118,
  kStrError104Text = 11119,
  kStrError110Text = 11125,
  kStrPowerText = 11126,
  kStrError113Text = 11127,
  kStrLangEnglish = 11138,
  kStrLangFrench = 11139,
  kStrLangGerman = 11140,
  kStrLangItalian = 11141,
  kStrLangSpanish = 11142,
  kStrLangTChinese = 11143,
  kStrLangSChinese = 11144,
  kStrLangJapanese = 11145,
  kStrError115Title = 11146,
  kStrError115Text = 11147,
  kStrWelcomeWarning = 11149,  // begins with 15 blanks
  kStrWelcomeAcknowledge = 11151,
  kStrWarningLabel = 11166,
  kStrBackupCaption = 11172,
  kStrError117Title = 11173,
  kStrError117Text = 11174,
  kStrLangPortuguese = 11181,  // the single character "1"
  kStrViewDocumentation = 11182,
  kStrPreparationSteps = 11183,
  kStrError116Title = 11189,
  kStrError116Text = 11190,
  kStrLangKorean = 11191,
  kStrPreparationStep1 = 11192,
};

struct StringSlot {
  int id;
  uint16_t capacity;  // bytes, terminator included; longer texts are cut
};

// Every loaded string in loading order. 11109, 11132, 11136 and 11137 are
// loaded although the table has no such string: their buffers stay empty.
inline constexpr std::array<StringSlot, 98> kLoadedStrings = {{
    {11011, 100}, {11012, 50},  {11013, 50},  {11014, 50},  {11018, 50},  {11028, 100},
    {11029, 256}, {11030, 500}, {11031, 100}, {11033, 256}, {11034, 256}, {11035, 100},
    {11036, 300}, {11037, 400}, {11038, 500}, {11039, 150}, {11041, 100}, {11042, 50},
    {11043, 50},  {11044, 50},  {11047, 100}, {11048, 20},  {11049, 100}, {11050, 300},
    {11051, 100}, {11052, 100}, {11053, 100}, {11054, 100}, {11055, 50},  {11056, 50},
    {11057, 150}, {11058, 100}, {11059, 256}, {11060, 350}, {11062, 300}, {11063, 300},
    {11065, 50},  {11069, 650}, {11070, 50},  {11074, 100}, {11075, 100}, {11076, 256},
    {11077, 256}, {11078, 256}, {11081, 450}, {11094, 300}, {11095, 300}, {11096, 256},
    {11097, 256}, {11098, 256}, {11099, 60},  {11100, 50},  {11103, 20},  {11105, 256},
    {11108, 625}, {11109, 300}, {11110, 256}, {11111, 256}, {11112, 256}, {11113, 256},
    {11115, 300}, {11116, 500}, {11117, 256}, {11118, 256}, {11119, 256}, {11125, 350},
    {11126, 256}, {11127, 400}, {11132, 300}, {11135, 400}, {11136, 300}, {11137, 300},
    {11138, 50},  {11139, 50},  {11140, 50},  {11141, 50},  {11142, 50},  {11143, 50},
    {11144, 50},  {11145, 50},  {11146, 50},  {11147, 200}, {11149, 200}, {11151, 200},
    {11155, 200}, {11156, 650}, {11166, 20},  {11172, 100}, {11173, 50},  {11174, 200},
    {11181, 50},  {11182, 50},  {11183, 512}, {11188, 100}, {11189, 100}, {11190, 200},
    {11191, 50},  {11192, 128},
}};

// Strings the table holds but the wizard never loads (138 strings in all).
inline constexpr std::array<int, 44> kUnloadedStrings = {{
    11010, 11015, 11017, 11019, 11023, 11040, 11045, 11046, 11061, 11064, 11073,
    11082, 11083, 11084, 11087, 11088, 11089, 11092, 11093, 11101, 11102, 11106,
    11120, 11121, 11122, 11123, 11124, 11129, 11130, 11131, 11160, 11167, 11168,
    11169, 11170, 11175, 11177, 11178, 11179, 11180, 11184, 11185, 11186, 11187,
}};

// Loaded IDs for which the table has no string.
inline constexpr std::array<int, 4> kLoadedWithoutString = {{11109, 11132, 11136, 11137}};

}  // namespace vk
