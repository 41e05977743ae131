; SPDX-License-Identifier: GPL-3.0-or-later

; The Windows installer, made by scripts/windows: makensis -DVERSION=1.3 -DEXE=path\marvolen.exe -DOUTFILE=setup.exe
; A per-user install without administrator rights: the program goes to %LOCALAPPDATA%\Programs\marvolen, a
; Start-menu entry in Chinese starts it, and the uninstaller is listed under the operator's installed programs.
; The uninstaller takes away what the installer put there and nothing else: configthis.mdb, which the program keeps
; beside itself in a folder it may write, stays with the folder.

; A 64-bit installer for a 64-bit program (it also runs under a 64-bit-only Wine, as the tests use).
Target amd64-unicode
!include "MUI2.nsh"

!define NAME "Marvolen工具"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\marvolen"

Name "${NAME}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\marvolen"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Install"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "/oname=marvolen.exe" "${EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\marvolen.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\marvolen.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$INSTDIR\marvolen.exe"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: the operator's database and settings stay.
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
