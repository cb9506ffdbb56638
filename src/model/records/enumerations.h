/*
 * Fixes the integer codes that records store for value types, tag sources, transports, roles,
 * widget kinds, actions, severities and operators. The enums are unscoped, so an int field
 * compares directly with an enumerator, but the reverse assignment needs a cast. Since the numbers
 * themselves are stored, renumbering an entry would change what existing data means. A switch over
 * such a field needs a default branch for numbers outside the enum.
 */
#pragma once

// Enumerations shared by the project file and every subsystem. Record fields hold them as plain
// int (the file carries any integer), so the enumerators convert implicitly.

enum HmiValueType : int {
    // HmiRecipeItem::ToRaw accepts the span kHmiValueBool to kHmiValueUInt32 as its integer types,
    // so these five must stay adjacent.
    kHmiValueBool = 0,
    kHmiValueInt16 = 1,
    kHmiValueUInt16 = 2,
    kHmiValueInt32 = 3,
    kHmiValueUInt32 = 4,
    kHmiValueFloat32 = 5,
    kHmiValueString = 6,
};

enum HmiTagSource : int {
    kHmiSourceInternal = 0,
    kHmiSourceVisionResult = 1,
    kHmiSourceVisionParameter = 2,
    kHmiSourceDevice = 3,
};

enum HmiTransport : int {
    kHmiTransportModbusTcp = 0,
    kHmiTransportModbusRtu = 1,
    kHmiTransportOpcUa = 2,
    kHmiTransportS7Tcp = 3,
    kHmiTransportMc3eTcp = 4,
    kHmiTransportFinsTcp = 5,
};

enum HmiRole : int {
    kHmiRoleReadOnly = 0,
    kHmiRoleOperator = 1,
    kHmiRoleEngineer = 2,
    kHmiRoleAdministrator = 3,
};

enum HmiWidgetType : int {
    kHmiWidgetText = 0,
    kHmiWidgetNumericDisplay = 1,
    kHmiWidgetNumericInput = 2,
    kHmiWidgetLamp = 3,
    kHmiWidgetButton = 4,
    kHmiWidgetToggleSwitch = 5,
    kHmiWidgetMeter = 6,
    kHmiWidgetProgressBar = 7,
    kHmiWidgetGroupBox = 8,
    kHmiWidgetImage = 9,
    kHmiWidgetVisionStart = 10,
    kHmiWidgetVisionStop = 11,
    kHmiWidgetAlarmBox = 12,
    kHmiWidgetVisionDisplay = 13,
    kHmiWidgetVisionStartStop = 14,
    kHmiWidgetSystemTime = 15,
};

enum HmiActionCode : int {
    // HmiWidget::click_action starts at -1, which lies outside this enumeration and so differs
    // from kHmiActionNone.
    kHmiActionNone = 0,
    kHmiActionWriteValue = 1,
    kHmiActionToggleValue = 2,
    kHmiActionMomentary = 3,
    kHmiActionSwitchPage = 4,
    kHmiActionOpenPopup = 5,
    kHmiActionClosePopup = 6,
    kHmiActionStartVision = 7,
    kHmiActionStopVision = 8,
    kHmiActionAcknowledgeAlarm = 9,
    kHmiActionSwitchLanguage = 10,
    kHmiActionRunMacro = 11,
};

enum HmiAlarmSeverity : int {
    kHmiSeverityInfo = 0,
    kHmiSeverityWarning = 1,
    kHmiSeverityFault = 2,
    kHmiSeverityEmergency = 3,
};

enum HmiCompareOperator : int {
    kHmiCompareGreaterEqual = 0,
    kHmiCompareLessEqual = 1,
    kHmiCompareEqual = 2,
    kHmiCompareNotEqual = 3,
};

// Not interchangeable with HmiCompareOperator: 0 means greater-or-equal there and non-zero here,
// and 2 means equal there and not-equal here.
enum HmiConditionOperator : int {
    kHmiConditionNonZero = 0,
    kHmiConditionEqual = 1,
    kHmiConditionNotEqual = 2,
    kHmiConditionGreaterEqual = 3,
    kHmiConditionLessEqual = 4,
};
