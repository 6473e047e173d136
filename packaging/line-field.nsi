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
; It installs the files for all users (into the program-files folder, the
; entry under HKLM, the shortcut in the common Start menu) or for the user
; alone, without administrator rights (into their own programs folder,
; %LOCALAPPDATA%\Programs, the entry under HKCU, the shortcut in their own
; Start menu), or into a folder the user picks: a Start-menu shortcut that
; starts the show in that folder (where it finds its music), an uninstaller
; and the list's entry. /AllUsers and /CurrentUser choose on the command
; line, a page in the installer otherwise; /S runs silently; /D=FOLDER picks
; the folder.
;
; Nothing is half done. The installer changes nothing while a file it would
; replace is in use (the show running from the folder): interactively it
; asks to close the show and retry, silently it stops with exit code 2 and
; one line on standard error. It unpacks every file under a temporary name
; first and puts them in place only when all are written, so a folder it
; cannot write into (read-only, full) gets nothing, not even the entry or
; the shortcut. The uninstaller removes only what the entry records: run
; from another folder than the recorded one it removes nothing; what it
; cannot remove keeps the entry, the shortcut and the uninstaller, so that
; it can be run again; it never removes a file it did not install, nor the
; folder while anything else is in it. Every failure is exit code 2 and one
; message (on standard error, and in a box unless silent).
Unicode true
SetCompressor /SOLID lzma
; No file times in the installer: the same files give the same bytes.
SetDateSave off
ManifestDPIAware true

!define NAME "Line field"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PACKAGE}"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
; What a file is unpacked as before it is put in place.
!define UNPACKED ".${PACKAGE}-setup"

; For all users (HKLM, the program-files folder) when the account may, else
; for the user alone (HKCU, %LOCALAPPDATA%\Programs): elevated only when
; there is something to elevate. A previous install's folder and kind are
; found through the entry's InstallLocation.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_FUNCTION KeepCommandLineFolder
; The uninstaller finds which install it belongs to from the entries.
!define MULTIUSER_NOUNINSTALL

!include MUI2.nsh
!include MultiUser.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Name "${NAME}"
OutFile "${OUTFILE}"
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
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
; No welcome or finish pages: they would show NSIS's own picture.
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The files installed, named once for the installer and the uninstaller;
; show.exe first, the one a running show holds.
!macro ForEachFile DO
  !insertmacro ${DO} "show.exe"
  !insertmacro ${DO} "st_t1.ogg"
  !insertmacro ${DO} "README.txt"
  !insertmacro ${DO} "line-field.ico"
!macroend

; ---- what both say and check ----------------------------------------------------

; Say MESSAGE: one line on standard error (when there is one: a silent run
; from a console or a script) and in the details' list.
!macro SayFunction PREFIX WHO
Function ${PREFIX}Say
  Exch $0
  Push $1
  Push $2
  DetailPrint "$0"
  System::Call 'kernel32::GetStdHandle(i -12) p .r1'
  ${If} $1 P<> 0
  ${AndIf} $1 P<> -1
    StrCpy $0 "${PACKAGE} ${WHO}: $0$\r$\n"
    System::Call 'kernel32::lstrlenA(m r0) i .r2'
    System::Call 'kernel32::WriteFile(p r1, m r0, i r2, *i 0, p 0)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro SayFunction "" setup
!insertmacro SayFunction "un." uninstall

; Held PATH: pushes "" when PATH is not there or may be replaced and removed
; now, else the Windows error (32: another program, the running show, holds
; it). Opened for writing and removal, sharing nothing, and closed at once.
!macro HeldFunction PREFIX
Function ${PREFIX}Held
  Exch $0
  Push $1
  ${If} ${FileExists} "$0"
    System::Call 'kernel32::CreateFileW(w r0, i 0x40010000, i 0, p 0, i 3, i 0x80, p 0) p .r1 ?e'
    Pop $0
    ${If} $1 P= -1
      StrCpy $1 $0
    ${Else}
      System::Call 'kernel32::CloseHandle(p r1)'
      StrCpy $1 ""
    ${EndIf}
  ${Else}
    StrCpy $1 ""
  ${EndIf}
  Exch $1
  Exch
  Pop $0
FunctionEnd
!macroend
!insertmacro HeldFunction ""
!insertmacro HeldFunction "un."

; WaitUntilFree PREFIX WHAT: every file of ours in $INSTDIR free to be
; replaced or removed, or, when one is not: interactively the user is asked
; to close the show and retry; silently, or when the user cancels, the run
; ends with exit code 2 and one line, WHAT (installed or removed) being
; "nothing was WHAT".
!macro CheckOne NAME
  ${If} $R1 == ""
    Push "$INSTDIR\${NAME}"
    Call $R2
    Pop $R1
    StrCpy $R3 "${NAME}"
  ${EndIf}
!macroend
!macro WaitUntilFree PREFIX WHAT
  ${Do}
    StrCpy $R1 ""
    GetFunctionAddress $R2 ${PREFIX}Held
    !insertmacro ForEachFile CheckOne
    ; (The uninstaller's own: the installer replaces it, the uninstaller may
    ; be it, run in place.)
    !if "${PREFIX}" == ""
      !insertmacro CheckOne "uninstall.exe"
    !endif
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    ${If} $R1 = 32
      StrCpy $R4 "$INSTDIR\$R3 is in use (is the show running?)"
    ${Else}
      StrCpy $R4 "$INSTDIR\$R3 cannot be changed (Windows error $R1)"
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$R4.$\r$\n$\r$\nClose the show, then choose Retry; Cancel leaves everything as it was." \
      /SD IDCANCEL \
      IDRETRY retry_${PREFIX}
    SetErrorLevel 2
    Push "$R4: nothing was ${WHAT}"
    Call ${PREFIX}Say
    Abort "$R4: nothing was ${WHAT}"
    retry_${PREFIX}:
  ${Loop}
!macroend

; ---- the installer ------------------------------------------------------------------

Var CommandLineFolder
Var MadeFolder

Function .onInit
  ; /D= has set $INSTDIR (there is no InstallDir): it wins over the folder of
  ; the kind of install chosen.
  StrCpy $CommandLineFolder $INSTDIR
  ; For all users needs an administrator: said here, silently too, rather
  ; than in MultiUser's box.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $1
  ${IfNot} ${Errors}
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
    ${AndIf} $1 != "Power"
      SetErrorLevel 2
      Push "installing for all users needs an administrator; /CurrentUser installs for you alone"
      Call Say
      MessageBox MB_OK|MB_ICONSTOP \
        "Installing for all users needs an administrator; /CurrentUser installs for you alone." \
        /SD IDOK
      Quit
    ${EndIf}
  ${EndIf}
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function KeepCommandLineFolder
  ${If} $CommandLineFolder != ""
    StrCpy $INSTDIR $CommandLineFolder
  ${EndIf}
FunctionEnd

; Fail MESSAGE: the install ends with exit code 2, MESSAGE said and shown;
; the files unpacked so far are removed.
!macro RemoveUnpacked NAME
  Delete "$INSTDIR\${NAME}${UNPACKED}"
!macroend
Function Fail
  Exch $0
  SetErrorLevel 2
  !insertmacro ForEachFile RemoveUnpacked
  !insertmacro RemoveUnpacked "uninstall.exe"
  ; A folder made by this run goes too (when empty: never another's file).
  ${If} $MadeFolder == 1
    RMDir "$INSTDIR"
  ${EndIf}
  Push "$0"
  Call Say
  MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
  Abort "$0"
FunctionEnd

!macro Unpack NAME
  ClearErrors
  File "/oname=$INSTDIR\${NAME}${UNPACKED}" "${FILES}/${NAME}"
  ${If} ${Errors}
    Push "cannot write into $INSTDIR: nothing was installed"
    Call Fail
  ${EndIf}
!macroend
!macro Place NAME
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${NAME}${UNPACKED}", w "$INSTDIR\${NAME}", i 9) i .r0 ?e'
  Pop $1
  ${If} $0 = 0
    Push "cannot replace $INSTDIR\${NAME} (Windows error $1)"
    Call Fail
  ${EndIf}
!macroend
!macro Entry WRITE NAME VALUE
  ClearErrors
  ${WRITE} SHCTX "${KEY}" "${NAME}" `${VALUE}`
  ${If} ${Errors}
    Push "cannot write the list's entry ${NAME}"
    Call Fail
  ${EndIf}
!macroend

Section
  !insertmacro WaitUntilFree "" installed
  StrCpy $MadeFolder 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $MadeFolder 1
  ${EndIf}
  ClearErrors
  SetOutPath "$INSTDIR"
  ${If} ${Errors}
    Push "cannot make the folder $INSTDIR: nothing was installed"
    Call Fail
  ${EndIf}
  SetOverwrite on
  !insertmacro ForEachFile Unpack
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe${UNPACKED}"
  ${If} ${Errors}
    Push "cannot write into $INSTDIR: nothing was installed"
    Call Fail
  ${EndIf}
  ; All written: each into place, replacing the previous one whole.
  !insertmacro ForEachFile Place
  !insertmacro Place "uninstall.exe"
  ; The shortcut's working folder is the output folder, $INSTDIR.
  ClearErrors
  CreateShortcut "${SHORTCUT}" "$INSTDIR\show.exe" "" "$INSTDIR\line-field.ico" 0
  ${If} ${Errors}
    Push "cannot write the shortcut ${SHORTCUT}"
    Call Fail
  ${EndIf}
  !insertmacro Entry WriteRegStr "DisplayName" "${NAME}"
  !insertmacro Entry WriteRegStr "DisplayVersion" "${VERSION}"
  !insertmacro Entry WriteRegStr "Publisher" "${PUBLISHER}"
  !insertmacro Entry WriteRegStr "DisplayIcon" "$INSTDIR\line-field.ico"
  !insertmacro Entry WriteRegStr "InstallLocation" "$INSTDIR"
  !insertmacro Entry WriteRegStr "UninstallString" '"$INSTDIR\uninstall.exe"'
  !insertmacro Entry WriteRegStr "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  !insertmacro Entry WriteRegDWORD "EstimatedSize" ${SIZE_KB}
  !insertmacro Entry WriteRegDWORD "NoModify" 1
  !insertmacro Entry WriteRegDWORD "NoRepair" 1
SectionEnd

; ---- the uninstaller ----------------------------------------------------------------

; un.Folder PATH: PATH whole and without a trailing backslash, to compare.
Function un.Folder
  Exch $0
  Push $1
  GetFullPathName $0 "$0"
  StrCpy $1 $0 1 -1
  ${If} $1 == "\"
    StrCpy $0 $0 -1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; $INSTDIR is the folder the uninstaller was started from. It is the
; install of the entry that records that folder as its InstallLocation, for
; all users or for the user alone; with no such entry it removes nothing.
Function un.onInit
  Push "$INSTDIR"
  Call un.Folder
  Pop $2
  ReadRegStr $0 HKLM "${KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${KEY}" "InstallLocation"
  ${If} $0 != ""
    Push $0
    Call un.Folder
    Pop $0
  ${EndIf}
  ${If} $1 != ""
    Push $1
    Call un.Folder
    Pop $1
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 == $2
    SetShellVarContext all
  ${ElseIf} $1 != ""
  ${AndIf} $1 == $2
    SetShellVarContext current
  ${Else}
    SetErrorLevel 2
    Push "$INSTDIR is not where ${NAME} is installed: nothing was removed"
    Call un.Say
    MessageBox MB_OK|MB_ICONSTOP \
      "$INSTDIR is not where ${NAME} is installed: nothing was removed." /SD IDOK
    Quit
  ${EndIf}
FunctionEnd

!macro Remove NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    Delete "$INSTDIR\${NAME}"
    ${If} ${Errors}
      StrCpy $R5 "$R5 ${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

Section "Uninstall"
  !insertmacro WaitUntilFree "un." removed
  StrCpy $R5 ""
  !insertmacro ForEachFile Remove
  ${If} $R5 != ""
    ; Kept to be run again: the uninstaller, the entry and the shortcut.
    SetErrorLevel 2
    Push "could not remove$R5 from $INSTDIR; the uninstaller stays there to be run again"
    Call un.Say
    MessageBox MB_OK|MB_ICONSTOP \
      "Could not remove$R5 from $INSTDIR; the uninstaller stays there to be run again." /SD IDOK
    Abort
  ${EndIf}
  Delete "${SHORTCUT}"
  DeleteRegKey SHCTX "${KEY}"
  ClearErrors
  Delete "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    ; Run in place (_?=FOLDER): a running program cannot remove itself. It
    ; goes at the next restart, and the folder with it if empty then.
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
    DetailPrint "$INSTDIR\uninstall.exe, the one running, is removed at the next restart."
  ${Else}
    ; Only when empty: a folder the user put files in stays.
    RMDir "$INSTDIR"
    ${If} ${FileExists} "$INSTDIR"
      DetailPrint "$INSTDIR is left in place: it holds files that were not installed."
      MessageBox MB_OK|MB_ICONINFORMATION \
        "$INSTDIR is left in place: it holds files that were not installed." /SD IDOK
    ${EndIf}
  ${EndIf}
SectionEnd
