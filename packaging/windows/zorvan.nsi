; The Windows installer (make windows-package): zorvan.exe and its README in Program Files, a
; Start-menu entry, and an uninstaller registered with Add/Remove Programs. It installs no
; driver; a page says where vJoy comes from and how to set it up.
; makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DEXE=... -DREADME=... -DVJOY=... -DICON=... -DOUTFILE=... zorvan.nsi
; A 64-bit installer: the program is one, and wine64 runs no 32-bit installer.
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh

!ifndef VERSION | VERSION4 | EXE | README | VJOY | ICON | OUTFILE
  !error "Give VERSION, VERSION4, EXE, README, VJOY, ICON and OUTFILE with -D (scripts/windows-package.sh does)"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvan"

Name "Zorvan"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zorvan"
RequestExecutionLevel admin
ManifestDPIAware true
BrandingText "Zorvan ${VERSION}"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "Zorvan"
VIAddVersionKey /LANG=1033 "FileDescription" "Zorvan installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Zorvan developers"

!define MUI_ABORTWARNING
; The program's own icon, for the installer and the uninstaller alike.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_WELCOME
; A licence page only in its looks: it shows the driver's steps and asks for no agreement.
!define MUI_PAGE_HEADER_TEXT "The vJoy driver"
!define MUI_PAGE_HEADER_SUBTEXT "Zorvan needs vJoy for its virtual joystick and does not install it."
!define MUI_LICENSEPAGE_TEXT_TOP "Install and set up vJoy yourself:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "These steps are also in README.txt in Zorvan's folder."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${VJOY}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "run Zorvan now": started from here it would run as administrator, and keep its settings in
; the %APPDATA% of the account that elevated, which need not be the user's.
!define MUI_FINISHPAGE_TEXT "Zorvan has been installed on your computer.$\r$\n$\r$\nInstall and set up vJoy before its first start, as README.txt in its folder says."
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "Zorvan" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=zorvan.exe" "${EXE}"
  File "/oname=README.txt" "${README}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; For every user of the machine, as the program is.
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Zorvan.lnk" "$INSTDIR\zorvan.exe" "" "$INSTDIR\zorvan.exe" 0 \
    SW_SHOWNORMAL "" "Merge several game controllers into one virtual joystick"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zorvan"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zorvan developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvan.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Removes exactly what was installed. The settings in %APPDATA%\Zorvan stay, and so does a
; zorvan.ini in the program's folder: the folder then stays too.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Zorvan.lnk"
  Delete "$INSTDIR\zorvan.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
