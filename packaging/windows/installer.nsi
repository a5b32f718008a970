; The Windows setup program, Quillmere-<version>-installer.exe. Built by scripts/package --windows:
;   makensis -DVERSION=<version> -DVERSION_QUAD=<a.b.c.0> -DSTAGED=<scripts/windows-stage folder>
;            -DFILES=<folder with install.nsh and uninstall.nsh> -DOUTFILE=<exe> installer.nsi
;
; Per-user: no administrator rights, installed into $LOCALAPPDATA\Programs\Quillmere.
; Switches (the updater passes them as "/P /R /UPDATE /ARGS <the shell's arguments>"):
;   /S        silent: no window at all; failures are exit codes only
;   /P        passive: progress only, no questions
;   /R        start the shell when done
;   /UPDATE   replacing a version: wait (at most 30 s) for the running shell to end, keep the
;             installed folder and the user's removal of the Start-menu shortcut
;   /ARGS     everything after it is the command line the shell is started with, exactly as
;             written (the updater escapes each argument the way the shell's argument split reads
;             it back); a command line too long for the setup to hold whole (1023 characters)
;             starts the shell without arguments rather than with cut ones
; Exit codes besides NSIS's own (0 done, 1 cancelled, 2 aborted): 3 the old shell did not end,
; 4 no WebView2 Runtime on the machine.
; The uninstaller removes what this setup installed, the Start-menu shortcut, the Apps entry and
; the update's staging folders the shell leaves in the temporary folder; the user's data folder
; only when asked: a checkbox on its page, or /PROFILE.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Quillmere"
!define PUBLISHER "Quillmere E-commerce"
!define IDENTIFIER "com.corvane.tamsel.quenlow"
!define PROGRAM "quillmere.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define EXIT_STILL_RUNNING 3
!define EXIT_NO_RUNTIME 4
; 30 s in steps of 250 ms.
!define WAIT_STEPS 120

!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${STAGED}\quillmere.ico"
UninstallIcon "${STAGED}\quillmere.ico"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "© ${PUBLISHER}"

Var Passive
Var Relaunch
Var Update
Var ShellArgs
Var Switches

Page directory SkipWhenPassive
Page instfiles
UninstPage components
UninstPage instfiles

; ---- Command line -----------------------------------------------------------------------------

; The first place of the text $1 in the text $0: $2 = its index, or -1. The installer's and the
; uninstaller's copy.
!macro FindTextFunction un
  Function ${un}FindText
    StrLen $3 $1
    StrCpy $2 0
    ${Do}
      StrCpy $5 $0 $3 $2
      ${If} $5 == ""
        StrCpy $2 -1
        ${Break}
      ${EndIf}
      ${If} $5 == $1
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
  FunctionEnd
!macroend
!insertmacro FindTextFunction ""
!insertmacro FindTextFunction "un."

; result = 1 when the switch is one of the space-separated tokens of the text, else 0.
!macro HasSwitch un text switch result
  StrCpy $0 " ${text} "
  StrCpy $1 " ${switch} "
  Call ${un}FindText
  ${If} $2 < 0
    StrCpy ${result} 0
  ${Else}
    StrCpy ${result} 1
  ${EndIf}
!macroend

; Splits the command line at the first /ARGS token: the switches before it, the shell's command
; line after it (the one space after /ARGS separates; the rest is kept as written).
Function ReadCommandLine
  ${GetParameters} $R0
  StrCpy $Switches $R0
  StrCpy $ShellArgs ""
  StrCpy $0 " $R0 "
  StrCpy $1 " /ARGS "
  Call FindText
  ${If} $2 >= 0
    StrCpy $Switches $R0 $2
    IntOp $2 $2 + 6
    StrCpy $ShellArgs $R0 "" $2
    ; The setup holds at most NSIS_MAX_STRLEN - 1 characters of its command line: arguments
    ; that may have been cut short are not passed on as if they were whole.
    StrLen $3 $CMDLINE
    IntOp $4 ${NSIS_MAX_STRLEN} - 1
    ${If} $3 >= $4
      StrCpy $ShellArgs ""
    ${EndIf}
  ${EndIf}
  !insertmacro HasSwitch "" $Switches "/P" $Passive
  !insertmacro HasSwitch "" $Switches "/R" $Relaunch
  !insertmacro HasSwitch "" $Switches "/UPDATE" $Update
FunctionEnd

; ---- The running shell ------------------------------------------------------------------------

; $R1 = how many processes run $INSTDIR\quillmere.exe (by their image path). The installer's and
; the uninstaller's copy.
!macro CountRunningShellsFunction un
  Function ${un}CountRunningShells
    StrCpy $R1 0
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .R2'
    ${If} $R2 P= -1
      Return
    ${EndIf}
    ; PROCESSENTRY32W as the 64-bit setup sees it: the system plugin does not align, so the
    ; padding before th32DefaultHeapID and at the end is written out (568 bytes).
    System::Call '*(&l4, i, i, i, l, i, i, i, i, i, &w260, i) p .R3'
    System::Call 'kernel32::Process32FirstW(p R2, p R3) i .R4'
    ${DoWhile} $R4 <> 0
      System::Call '*$R3(i, i, i .R5)'
      System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i R5) p .R6'
      ${If} $R6 P<> 0
        System::Call 'kernel32::QueryFullProcessImageNameW(p R6, i 0, w .R7, *i ${NSIS_MAX_STRLEN}) i .R8'
        System::Call 'kernel32::CloseHandle(p R6)'
        ${If} $R8 <> 0
        ${AndIf} $R7 == "$INSTDIR\${PROGRAM}"
          IntOp $R1 $R1 + 1
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p R2, p R3) i .R4'
    ${Loop}
    System::Free $R3
    System::Call 'kernel32::CloseHandle(p R2)'
  FunctionEnd
!macroend
!insertmacro CountRunningShellsFunction ""
!insertmacro CountRunningShellsFunction "un."

; The shell that started this update exits right after starting it; its files can be replaced
; only once it has gone.
Function WaitForRunningShell
  StrCpy $R0 0
  ${Do}
    Call CountRunningShells
    ${If} $R1 = 0
      Return
    ${EndIf}
    IntOp $R0 $R0 + 1
    ${If} $R0 > ${WAIT_STEPS}
      ${Break}
    ${EndIf}
    Sleep 250
  ${Loop}
  SetErrorLevel ${EXIT_STILL_RUNNING}
  MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is still running, so it cannot be updated. Close it and run this setup again." /SD IDOK
  Quit
FunctionEnd

; ---- The WebView2 Runtime ---------------------------------------------------------------------

; The runtime's "pv" value where the shell looks for it: present, not empty and not 0.0.0.0.
!macro ReadRuntimeVersion root key
  ${If} $R0 == ""
    ClearErrors
    ReadRegStr $R1 ${root} "${key}" "pv"
    ${IfNot} ${Errors}
    ${AndIf} $R1 != ""
    ${AndIf} $R1 != "0.0.0.0"
      StrCpy $R0 $R1
    ${EndIf}
  ${EndIf}
!macroend

Function CheckRuntime
  StrCpy $R0 ""
  !insertmacro ReadRuntimeVersion HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}"
  !insertmacro ReadRuntimeVersion HKLM "SOFTWARE\${RUNTIME_CLIENT}"
  !insertmacro ReadRuntimeVersion HKCU "Software\${RUNTIME_CLIENT}"
  ${If} $R0 != ""
    Return
  ${EndIf}
  SetErrorLevel ${EXIT_NO_RUNTIME}
  ${IfNot} ${Silent}
    ${If} $Passive = 1
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed for this user.$\n$\nDownload it from ${RUNTIME_PAGE}, then run this setup again."
    ${Else}
      MessageBox MB_YESNO|MB_ICONSTOP "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed for this user.$\n$\nOpen its download page (${RUNTIME_PAGE}) now? Run this setup again once it is installed." IDNO +2
      ExecShell "open" "${RUNTIME_PAGE}"
    ${EndIf}
  ${EndIf}
  Quit
FunctionEnd

; ---- Install ----------------------------------------------------------------------------------

Function .onInit
  SetShellVarContext current
  Call ReadCommandLine
  ${If} $Update = 1
    ; The installed folder wins over anything on the command line (/D= included).
    ClearErrors
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${IfNot} ${Errors}
    ${AndIf} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
  Call CheckRuntime
  ${If} $Update = 1
    Call WaitForRunningShell
  ${EndIf}
  ${If} $Passive = 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive = 1
  ${OrIf} $Update = 1
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  ; An update keeps the shortcut's absence if the user removed it.
  StrCpy $R9 1
  ${If} $Update = 1
  ${AndIfNot} ${FileExists} "${SHORTCUT}"
  ${AndIf} ${FileExists} "$INSTDIR\${PROGRAM}"
    StrCpy $R9 0
  ${EndIf}

  SetOverwrite on
  !include "${FILES}\install.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} $R9 = 1
    CreateShortCut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} $Relaunch = 1
    ; The shell's working folder is the user's, so that it holds the installed folder open.
    SetOutPath "$PROFILE"
    Exec '"$INSTDIR\${PROGRAM}" $ShellArgs'
  ${EndIf}
FunctionEnd

; ---- Uninstall --------------------------------------------------------------------------------

Section "un.${PRODUCT}" UnProgram
  SectionIn RO
  Call un.RefuseWhileRunning
  !include "${FILES}\uninstall.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The updater stages each downloaded setup in Quillmere-<version>-updater-XXXXXX and leaves it.
  FindFirst $0 $1 "$TEMP\${PRODUCT}-*-updater-*"
  ${DoWhile} $1 != ""
    RMDir /r "$TEMP\$1"
    FindNext $0 $1
  ${Loop}
  FindClose $0
SectionEnd

Section /o "un.Your ${PRODUCT} data (sign-ins, settings, site data)" UnProfile
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd

Function un.RefuseWhileRunning
  ; Files of a running program cannot be removed: say so rather than leave half of them.
  Call un.CountRunningShells
  ${If} $R1 > 0
    SetErrorLevel ${EXIT_STILL_RUNNING}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is running. Close it, then uninstall it again." /SD IDOK
    Quit
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $Switches
  !insertmacro HasSwitch "un." $Switches "/PROFILE" $R0
  ${If} $R0 = 1
    !insertmacro SelectSection ${UnProfile}
  ${EndIf}
FunctionEnd
