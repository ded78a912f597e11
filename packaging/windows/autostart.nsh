; The start-with-Windows entry of the installer: a shortcut in the Startup folder. An
; installation with its pages asks for it; a silent one (/S) adds it only when given
; /AUTOSTART.
!include "FileFunc.nsh"

!macro OrvoInstallAutostart
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  IfErrors 0 orvo_autostart
  MessageBox MB_YESNO|MB_ICONQUESTION "Start Orvo DDE Excel when Windows starts?" /SD IDNO IDNO orvo_no_autostart
  orvo_autostart:
    CreateShortCut "$SMSTARTUP\Orvo DDE Excel.lnk" "$INSTDIR\orvo-dde-excel.exe"
  orvo_no_autostart:
!macroend

!macro OrvoUninstallAutostart
  Delete "$SMSTARTUP\Orvo DDE Excel.lnk"
!macroend
