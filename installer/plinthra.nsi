; The Windows installer: both programs, their runtime and plugins, under Program Files, with a
; Start-menu entry for the window. An existing ProductConfig.ini is never overwritten; the
; uninstaller removes exactly what the installer put there.
; Defines given by scripts/windows-dist: VERSION, STAGE (the unpacked portable folder),
; OUTFILE, FILES (an include listing the staged files as Delete lines for the uninstaller).
; A 64-bit installer: the programs are 64-bit, and so is the Wine that tries it.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "PlinthraUsageTool"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r /x ProductConfig.ini "${STAGE}\*.*"
    ; A site's own configuration stays as it is.
    IfFileExists "$INSTDIR\ProductConfig.ini" keep
        File "${STAGE}\ProductConfig.ini"
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "InstalledConfig" 1
    keep:
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    !include "${FILES}"
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "InstalledConfig"
    StrCmp $0 1 0 +2
        Delete "$INSTDIR\ProductConfig.ini"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
