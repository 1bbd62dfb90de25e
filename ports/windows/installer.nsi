; The Windows installer. CMake's installer target passes VERSION, VERSION_QUAD, PUBLISHER,
; PROGRAM (the stripped plinkbox.exe), ICON, LICENSE and OUTFILE, so the version is written only
; in CMake.
; /S installs and uninstalls silently.
Unicode true
!include "MUI2.nsh"
!include "FileFunc.nsh"

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Plinkbox"

Name "Plinkbox"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Plinkbox"
; A reinstall goes where the last one went.
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Plinkbox ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "Plinkbox"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Plinkbox ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "Copyright (c) The Plinkbox authors"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Plinkbox"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=plinkbox.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Plinkbox.lnk" "$INSTDIR\plinkbox.exe" "" "$INSTDIR\plinkbox.exe" 0

  WriteRegStr HKLM "${KEY}" "DisplayName" "Plinkbox"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\plinkbox.exe,0"
  ; What the installed files take, in KB, as Add/Remove Programs shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" "$0"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Plinkbox.lnk"
  Delete "$INSTDIR\plinkbox.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Not /r: a folder the user chose may hold files of theirs, and those stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
