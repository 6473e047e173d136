; The show's Windows installer, compiled by packaging/make-windows-installer.sh
; with NSIS's makensis, which defines:
;   PACKAGE    the package's name (the key of its entry in the list of
;              installed programs)
;   VERSION    the show's version, x.y.z
;   PUBLISHER  who publishes it
;   FILES      the folder holding the files installed (show.exe, st_t1.ogg,
;              README.txt, line-field.ico), the same as the zip's
;   LICENSE    the licence, shown on the licence page
;   SIZE_KB    what the files take, in KiB, for the list's entry
;   OUTFILE    the installer to write
;
; It installs the files into the program-files folder (or one the user
; picks), a Start-menu shortcut that starts the show in that folder (where it
; finds its music), an uninstaller and the list's entry. The uninstaller
; removes exactly those, and the folder only when nothing else is in it.
; Both run silently with /S; /D=FOLDER picks the folder of a silent install.
Unicode true
SetCompressor /SOLID lzma
; No file times in the installer: the same files give the same bytes.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh

!define NAME "Line field"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PACKAGE}"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${NAME}"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}, MIT licence"

!define MUI_ICON "${FILES}/line-field.ico"
!define MUI_UNICON "${FILES}/line-field.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
; No welcome or finish pages: they would show NSIS's own picture.
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The files installed, named once for the installer and the uninstaller.
!macro ForEachFile DO
  !insertmacro ${DO} "show.exe"
  !insertmacro ${DO} "st_t1.ogg"
  !insertmacro ${DO} "README.txt"
  !insertmacro ${DO} "line-field.ico"
!macroend
!macro InstallFile NAME
  File "${FILES}/${NAME}"
!macroend
!macro RemoveFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; For every user: the shortcut in the common Start menu.
Function .onInit
  SetShellVarContext all
FunctionEnd
Function un.onInit
  SetShellVarContext all
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  !insertmacro ForEachFile InstallFile
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's working folder is the output folder, $INSTDIR.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\show.exe" "" "$INSTDIR\line-field.ico" 0
  WriteRegStr HKLM "${KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\line-field.ico"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !insertmacro ForEachFile RemoveFile
  Delete "$INSTDIR\uninstall.exe"
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${KEY}"
  ; Only when empty: a folder the user put files in stays.
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR"
    DetailPrint "$INSTDIR is left in place: it holds files that were not installed."
    MessageBox MB_OK|MB_ICONINFORMATION \
      "$INSTDIR is left in place: it holds files that were not installed." /SD IDOK
  ${EndIf}
SectionEnd
