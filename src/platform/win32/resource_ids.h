#pragma once
// Identifiers of the resources in orvo.rc: the window's pictures and the two dialogs.

#define IDI_ORVO_TRAY 101
#define IDI_ORVO_LOCK 102
#define IDI_ORVO_QUESTION 103
#define IDI_ORVO_MINIMIZE_TRAY 104
#define IDI_ORVO_SAVE 105
#define IDI_ORVO_OPEN_FOLDER 106
#define IDI_ORVO_PLAY 107
#define IDI_ORVO_SUPPORT 108
#define IDI_ORVO_MANUAL 109
#define IDI_ORVO_ERROR 110
#define IDI_ORVO_NO_DATA 111
#define IDI_ORVO_CLOSE_MARK 112

#define IDD_INPUT_BOX 201
#define IDC_INPUT_PROMPT 1001
#define IDC_INPUT_ANSWER 1002

#define IDD_NOTICE 202
#define IDC_NOTICE_ICON 1011
#define IDC_NOTICE_TEXT 1012
