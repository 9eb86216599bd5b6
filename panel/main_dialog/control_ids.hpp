#pragma once

// Ids of the panel's dialog controls. A control's object name is its id as decimal text
// ("1004"), so CTovrigDlg::GetDlgItem and QObject::findChild find it.

namespace tovrig::ids {

// Main dialog.
inline constexpr int kClose = 1000;
inline constexpr int kMinimize = 1001;
inline constexpr int kAbout = 1002;
inline constexpr int kPortBox = 1003;
inline constexpr int kConnect = 1004;
inline constexpr int kStatusText = 1005;
inline constexpr int kCommandMode = 1006;
inline constexpr int kRealtimeMode = 1007;
inline constexpr int kActionBox = 1008;
// Parameter rows: label, slider, edit and unit of row r are kRowLabel + 10 * r + column.
inline constexpr int kRowLabel = 1010;
inline constexpr int kRowSlider = 1011;
inline constexpr int kRowEdit = 1012;
inline constexpr int kRowUnit = 1013;
inline constexpr int kRowCount = 4;
inline constexpr int kRowPitch = 10;
inline constexpr int kStatusIcon = 1050;
inline constexpr int kExecute = 1100;
inline constexpr int kStop = 1101;
inline constexpr int kActionName = 1102;
inline constexpr int kProgress = 1103;
inline constexpr int kLogo = 1105;
inline constexpr int kHint = 1107;
inline constexpr int kDirectionPicture = 1108;
inline constexpr int kOdometryCaption = 1109;
inline constexpr int kOdometryReset = 1110;
inline constexpr int kOdometryLabels = 1111;
inline constexpr int kOdometryValues = 1112;
inline constexpr int kAngularLimit = 1114;
inline constexpr int kSpeedLimit = 1115;
inline constexpr int kSpeedLimitLabel = 1116;
inline constexpr int kAngularLimitLabel = 1117;
inline constexpr int kPathLink = 1118;

// About box.
inline constexpr int kAboutClose = 1000;
inline constexpr int kAboutLink = 1106;
inline constexpr int kAboutTitle = 1113;

}  // namespace tovrig::ids

// Picture resources (":/res/<id>.png").
namespace tovrig::pictures {

inline constexpr int kIcon = 128;
inline constexpr int kClosePressed = 129;
inline constexpr int kCloseNormal = 130;
inline constexpr int kCloseHover = 131;
inline constexpr int kLogo = 132;
inline constexpr int kMinimizeNormal = 136;
inline constexpr int kMinimizeHover = 137;
inline constexpr int kMinimizePressed = 138;
inline constexpr int kAboutPressed = 143;
inline constexpr int kAboutNormal = 144;
inline constexpr int kAboutHover = 145;
// Direction pictures 149..158 and status icons 159..165: m_bitmaps[id - kFirstBitmap].
inline constexpr int kFirstBitmap = 149;
inline constexpr int kBitmapCount = 17;
inline constexpr int kCommandModePressed = 170;
inline constexpr int kCommandModeNormal = 171;
inline constexpr int kCommandModeHover = 172;
inline constexpr int kRealtimeModePressed = 173;
inline constexpr int kRealtimeModeNormal = 174;
inline constexpr int kRealtimeModeHover = 175;

}  // namespace tovrig::pictures
