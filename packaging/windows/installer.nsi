; The installer of 岚川天气助手 for Windows: per user, without administrator rights, into the
; user's programs folder, with a Start-menu shortcut, an optional desktop shortcut and an entry in
; "Apps & features". Built by scripts/build-windows with makensis; the defines come from there:
;   VERSION   the project's version        OUTFILE   the setup .exe to write
;   PROGRAMS  the folder of the two .exe files and 说明.txt
;   ICON      the programs' icon (.ico)
; 64-bit like the programs it installs: it sees the folders and registry view they see.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "岚川天气助手"
!define PUBLISHER "岚川天气助手开发者"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LanchuanWeather"
!define BROWSER_EMULATION_KEY \
    "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 2026 The Lanchuan Weather developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\lanchuan-weather.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; The site the program started stays up to ten minutes after its last page; its file cannot be
; replaced or removed while it runs.
!macro StopSite
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM weather-site.exe'
    Pop $0
    Sleep 300
!macroend

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "${PRODUCT}" SectionProgram
    SectionIn RO
    !insertmacro StopSite
    SetOutPath "$INSTDIR"
    File "${PROGRAMS}\lanchuan-weather.exe"
    File "${PROGRAMS}\weather-site.exe"
    File "${PROGRAMS}\说明.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\lanchuan-weather.exe" "" \
        "$INSTDIR\lanchuan-weather.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lanchuan-weather.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "桌面快捷方式" SectionDesktop
    CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\lanchuan-weather.exe" "" \
        "$INSTDIR\lanchuan-weather.exe" 0
SectionEnd

; The settings file and the data folder lie in one of the program's data roots (D:\Varnel\, the
; fallback under Program Files on the Windows drive, or the user's local application data); the
; settings file may also be the system folder's Harbwell.txt.
!macro RemoveDataRoot root
    RMDir /r "${root}\${PRODUCT}"
    Delete "${root}\Rederizoza.p"
    Delete "${root}\用户注意.txt"
    RMDir "${root}"
!macroend

Section "un.${PRODUCT}" SectionUninstallProgram
    SectionIn RO
    !insertmacro StopSite
    Delete "$INSTDIR\lanchuan-weather.exe"
    Delete "$INSTDIR\weather-site.exe"
    Delete "$INSTDIR\说明.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$DESKTOP\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegValue HKCU "${BROWSER_EMULATION_KEY}" "lanchuan-weather.exe"
    DeleteRegKey /ifempty HKCU "${BROWSER_EMULATION_KEY}"
    ; The site's cache of forecasts and places.
    RMDir /r "$LOCALAPPDATA\lanchuan-weather-site"
SectionEnd

Section "un.删除设置和天气数据（不勾选则保留）" SectionUninstallData
    !insertmacro RemoveDataRoot "D:\Varnel"
    StrCpy $0 $WINDIR 2
    !insertmacro RemoveDataRoot "$0\Program Files\3d"
    !insertmacro RemoveDataRoot "$LOCALAPPDATA\Varnel"
    Delete "$SYSDIR\Harbwell.txt"
SectionEnd
