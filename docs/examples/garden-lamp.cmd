@echo off
rem garden-lamp.cmd on|off|toggle: switches the garden lamp, output 2 of the I/O device at
rem 192.0.2.10, and ends with the outcome status of ioswitch in ERRORLEVEL:
rem   0  switched
rem   2  a wrong call: the usage text (ip, output or state missing)
rem   3  the device refused: EIdHTTPProtocolException (403: wrong password), EIdInvalidAlgorithm
rem   4  nothing reached the device: EIdSocketError or EIdNotASocket while connecting,
rem      EIdConnectTimeout, EIdHostRequired, EIdPortRequired, EIdCouldNotBindSocket,
rem      EIdStackInitializationFailed, EIdWinsockStubError
rem   6  no whole answer, the device may have switched: EIdReadTimeout, EIdConnClosedGracefully,
rem      EIdReadLnMaxLineLengthExceeded, EIdSocketError while sending or reading
rem   5  another report: EOutOfMemory, EOSError, EInOutError from a console write
rem   7  nothing was sent, and trying again will not help until a setting changes:
rem      EInOutError for a password file that cannot be read (such as a missing one),
rem      ETLSError for a TLS setting or check that stopped the run
rem   1  ioswitch could not write its report
rem ioswitch.exe and garden-lamp.password (the password on its first line) lie beside this
rem file. GARDEN_LAMP_DEVICE, when set, names another device, such as "ip=192.0.2.11 port=8080".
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

"%~dp0ioswitch.exe" %device% output=2 "state=%~1"
set "status=%ERRORLEVEL%"
if not "%status%"=="0" echo garden-lamp %~1: not switched, status %status% 1>&2
exit /b %status%
