; The Windows installer, built by `./run package` from the stripped programs:
;   makensis -DSTAGE=<folder> -DFILES=<install list> -DUNFILES=<removal list>
;            -DOUT=<setup.exe> -DVERSION=<version> tervane-agent.nsi
; Silent: TervaneAgent-setup.exe /S   Removal: "<program folder>\uninstall.exe" /S
; An update is the same installer run again: it stops the service, replaces the programs and
; keeps the data folder and the service's settings.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include LogicLib.nsh
!include StrFunc.nsh
${StrStr}
${UnStrStr}

!define SVC "TervaneAgent"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TervaneAgent"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define FB_SISTEMA "$PROGRAMFILES64\Firebird\Firebird_5_0\fbclient.dll"

Name "Tervane Agent"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\Velmora\TervaneAgent"
VIProductVersion "0.0.0.0"
VIAddVersionKey "ProductName" "Tervane Agent"
VIAddVersionKey "CompanyName" "Velmora"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Instalador do Tervane Agent"
VIAddVersionKey "FileVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var DATA
Var RELATO

; One line in the installer's window and in instalacao.log of the data folder (a silent
; install shows no window).
!macro Relatar texto
    DetailPrint "${texto}"
    FileWrite $RELATO "${texto}$\r$\n"
!macroend

; Stops the service and waits for it (a cycle ends at its next boleto), at most 60 s.
!macro PararServico un
    nsExec::Exec 'sc stop ${SVC}'
    Pop $0
    StrCpy $1 0
    ${Do}
        nsExec::ExecToStack 'sc query ${SVC}'
        Pop $0
        Pop $2
        ${If} $0 != 0
            ${Break}  ; not installed
        ${EndIf}
        ${${un}StrStr} $3 $2 "STOPPED"
        ${If} $3 != ""
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 > 120
            ${Break}
        ${EndIf}
        Sleep 500
    ${Loop}
!macroend

; One command, logged with its exit status (and its output when it failed).
!macro Executar comando
    StrCpy $2 '${comando}'
    nsExec::ExecToStack '$2'
    Pop $0
    Pop $1
    ${If} $0 == 0
        !insertmacro Relatar "$2: 0"
    ${Else}
        !insertmacro Relatar "$2: $0 $1"
    ${EndIf}
!macroend

; A settings file names the library, hosts, CA or credentials the service (LocalSystem) uses:
; only Administrators and SYSTEM may change it, Users read it, nothing comes down from the
; folder; what was granted by hand before goes. The owner first: as owner, Administrators may
; then rewrite a list that left them out.
!macro RestringirConfiguracao arquivo
    ${If} ${FileExists} "$DATA\${arquivo}"
        !insertmacro Executar 'icacls "$DATA\${arquivo}" /setowner *S-1-5-32-544'
        !insertmacro Executar 'icacls "$DATA\${arquivo}" /reset'
        !insertmacro Executar 'icacls "$DATA\${arquivo}" /inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX'
    ${Else}
        !insertmacro Relatar "${arquivo}: ainda nao existe (a janela de configuracao grava-o so para administradores)"
    ${EndIf}
!macroend

Section "Tervane Agent"
    SetShellVarContext all
    StrCpy $DATA "$APPDATA\Velmora\TervaneAgent"
    CreateDirectory "$DATA"
    ; The service (LocalSystem) and every signed-in user's tray agent or panel share the data
    ; folder: Users may modify what the programs write as they run (logs, send stores, markers,
    ; locks), inherited by new files; the settings files are restricted below.
    FileOpen $RELATO "$DATA\instalacao.log" w
    !insertmacro Relatar "Tervane Agent ${VERSION} em $INSTDIR; dados em $DATA"
    !insertmacro Executar 'icacls "$DATA" /grant *S-1-5-32-545:(OI)(CI)M'

    !insertmacro PararServico ""
    ; Before the service starts again, on an update the files already there too.
    !insertmacro RestringirConfiguracao "clientes.json"
    !insertmacro RestringirConfiguracao "agent.json"
    !insertmacro RestringirConfiguracao "ajustes.json"
    !insertmacro RestringirConfiguracao "email.env"
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "Tervane Agent"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "Velmora"
    WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\tervane-agent.exe"
    WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1

    ; The service: created once, its program path renewed by an update.
    nsExec::Exec 'sc query ${SVC}'
    Pop $0
    ${If} $0 == 0
        nsExec::ExecToLog 'sc config ${SVC} binPath= "\"$INSTDIR\tervane-agent.exe\" --service" start= auto'
    ${Else}
        nsExec::ExecToLog 'sc create ${SVC} binPath= "\"$INSTDIR\tervane-agent.exe\" --service" start= auto DisplayName= "Tervane Agent"'
    ${EndIf}
    Pop $0
    !insertmacro Relatar "servico ${SVC}: $0"
    nsExec::ExecToLog 'sc description ${SVC} "Boletos C6/Inter, conciliacao e lembretes de cobranca"'
    Pop $0
    ; Restarted a minute after a failure, again and again; the count starts over after a day.
    nsExec::ExecToLog 'sc failure ${SVC} reset= 86400 actions= restart/60000/restart/60000/restart/60000'
    Pop $0
    !insertmacro Relatar "reinicio apos falha: $0"

    ; The signed-in user's monitor panel at logon, as the tray menu's autostart item knows it;
    ; other users turn it on from that menu.
    WriteRegStr HKCU "${RUN_KEY}" "TervaneAgent" '"$INSTDIR\tervane-agent.exe" --painel'

    ; Where the programs look for the Firebird client, in their order.
    ${If} ${FileExists} "$INSTDIR\fbclient.dll"
        !insertmacro Relatar "fbclient.dll: $INSTDIR\fbclient.dll"
    ${ElseIf} ${FileExists} "${FB_SISTEMA}"
        !insertmacro Relatar "fbclient.dll: ${FB_SISTEMA}"
    ${Else}
        StrCpy $1 "fbclient.dll nao encontrado em $INSTDIR nem em ${FB_SISTEMA}. Instale o cliente Firebird 5 de 64 bits (Minimum client install do instalador do Firebird) ou copie fbclient.dll, com as DLLs que o acompanham, para $INSTDIR; o servico tenta de novo a cada ciclo."
        !insertmacro Relatar "$1"
        MessageBox MB_ICONEXCLAMATION|MB_OK "$1" /SD IDOK
    ${EndIf}

    nsExec::ExecToLog 'sc start ${SVC}'
    Pop $0
    !insertmacro Relatar "servico iniciado: $0"
    FileClose $RELATO
SectionEnd

; Removes the programs, the service and the autostart; the data folder (settings, logs, send
; records) stays.
Section "Uninstall"
    SetShellVarContext all
    !insertmacro PararServico "Un"
    nsExec::ExecToLog 'sc delete ${SVC}'
    Pop $0
    DeleteRegValue HKCU "${RUN_KEY}" "TervaneAgent"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\Velmora"
    DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
