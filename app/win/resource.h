#pragma once

// The ids of qelvor.exe's resources and of the controls of its two dialogs.
// Included by the resource script too, so only #define lines go here.

// The icon group and the main dialog keep the ids the program has always had
// (tools and shortcuts that name the icon by id find it).
#define IDI_QELVOR 128
#define IDD_QELVOR 102
#define IDD_PASSWORD 103

// The main dialog (IDOK is the Extract button, Cancel during a job).
#define IDC_GROUP 1000
#define IDC_BACKUP_LABEL 1001
#define IDC_BACKUP 1002
#define IDC_FOLDER_LABEL 1003
#define IDC_FOLDER 1004
#define IDC_BROWSE_BACKUP 1005
#define IDC_BROWSE_FOLDER 1006
#define IDC_OPEN_FOLDER 1007
#define IDC_PROGRESS_TEXT 1008
#define IDC_PROGRESS 1009
#define IDC_LOG 1010
#define IDC_STATUS_ICON 1011
#define IDC_STATUS_TEXT 1012

// The password box (IDOK and IDCANCEL are its buttons).
#define IDC_PASSWORD_PROMPT 1100
#define IDC_PASSWORD 1101
