@echo off
rem garden-lamp.cmd on|off|toggle: switches the garden lamp, output 2 of the I/O device at
rem 192.0.2.10. Silent when the device switched. Otherwise it writes one line on standard
rem error that says what happened, and ends with the outcome status of ioswitch in ERRORLEVEL:
rem   0  switched
rem   2  a wrong call: the usage text (ip, output or state missing)
rem   3  the device refused: EIdHTTPProtocolException (403: wrong password), EIdInvalidAlgorithm
rem   4  nothing reached the device: EIdSocketError or EIdNotASocket while connecting,
rem      EIdConnectTimeout, EIdHostRequired, EIdPortRequired, EIdCouldNotBindSocket,
rem      EIdStackInitializationFailed, EIdWinsockStubError; with TLS also
rem      EIdConnClosedGracefully, a close in the middle of the handshake
rem   6  no whole answer, the device may have switched: EIdReadTimeout, EIdConnClosedGracefully,
rem      EIdReadLnMaxLineLengthExceeded, EIdSocketError while sending or reading
rem   5  another report: EOutOfMemory, EOSError, EInOutError from a console write
rem   7  nothing was sent, and trying again will not help until a setting or the device's
rem      certificate changes: EInOutError for a password file that cannot be read (such as
rem      a missing one), ETLSError for a TLS setting or check that stopped the run (a bad
rem      IOSWITCH_TLS value or pin, a certificate that matches no pin or is not trusted)
rem   1  ioswitch could not write its report
rem   9009  cmd found no ioswitch.exe beside this file
rem What ioswitch prints goes to NUL: run it by hand to see the device's answer or the report.
rem ioswitch.exe and garden-lamp.password (the password on its first line) lie beside this
rem file. GARDEN_LAMP_DEVICE, when set, names another device, such as "ip=192.0.2.11 port=8080",
rem or "ip=127.0.0.1 port=8080" for ioswitch-device.exe started with "--port 8080".
rem From another batch file, start it with cmd /c, which gives its status in ERRORLEVEL under
rem every cmd (after "call", Wine's cmd gives 1 for every failure):
rem   cmd /c "C:\ioswitch\garden-lamp.cmd" on
rem Every night at 23:30:
rem   schtasks /create /tn "Garden lamp off" /sc daily /st 23:30 /tr "C:\ioswitch\garden-lamp.cmd off"
setlocal
set "IOSWITCH_EXIT_STATUS=outcome"
set "IOSWITCH_CONNECT_TIMEOUT_MS=3000"
set "IOSWITCH_READ_TIMEOUT_MS=5000"
set "IOSWITCH_CONNECT_RETRIES=2"
set "IOSWITCH_PASSWORD_FILE=%~dp0garden-lamp.password"
set "device=ip=192.0.2.10"
if defined GARDEN_LAMP_DEVICE set "device=%GARDEN_LAMP_DEVICE%"

"%~dp0ioswitch.exe" %device% output=2 "state=%~1" >nul
set "status=%ERRORLEVEL%"
if "%status%"=="0" exit /b 0
set "outcome=ended with an unknown status"
if "%status%"=="1" set "outcome=ioswitch could not write its report, the lamp may have switched"
if "%status%"=="2" set "outcome=not switched: a wrong call, nothing was sent"
if "%status%"=="3" set "outcome=not switched: the device refused"
if "%status%"=="4" set "outcome=not switched: the device was not reached"
if "%status%"=="5" set "outcome=another failure: the lamp may have switched"
if "%status%"=="6" set "outcome=no whole answer came, the lamp may have switched"
if "%status%"=="7" set "outcome=not switched: fix the password file, the TLS settings or the device's certificate first"
if "%status%"=="9009" set "outcome=not switched: ioswitch.exe is missing beside garden-lamp.cmd"
>&2 echo garden-lamp %~1: %outcome% (status %status%)
exit /b %status%
