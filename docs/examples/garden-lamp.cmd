@echo off
rem garden-lamp.cmd on|off|toggle: switches the garden lamp, output 2 of the I/O device at
rem 192.0.2.10, with the statuses of ioswitch_switch: 0 switched, 1 ioswitch failed, 2 usage
rem text, 3 refused, 4 not reached or timed out, 5 another report or no answer. Silent when
rem switched; otherwise what ioswitch printed goes to standard error.
rem ioswitch.exe and garden-lamp.password (the password alone) lie beside this file.
rem Every night at 23:30:
rem   schtasks /create /tn "Garden lamp off" /sc daily /st 23:30 /tr "C:\ioswitch\garden-lamp.cmd off"
setlocal EnableExtensions DisableDelayedExpansion
set "IOSWITCH_CONNECT_TIMEOUT_MS=3000"
set "IOSWITCH_READ_TIMEOUT_MS=5000"
set "password="
set /p password=<"%~dp0garden-lamp.password"
set "answer=%TEMP%\garden-lamp-%RANDOM%.txt"

"%~dp0ioswitch.exe" ip=192.0.2.10 output=2 "state=%~1" "pwd=%password%" >"%answer%"
if errorlevel 1 (set "status=1" & goto report)
for %%F in ("%answer%") do if %%~zF equ 0 (set "status=5" & goto report)

rem The first line tells which answer it is: the usage text, a report line
rem (its kind up to ": "), or else the device's answer.
set "first="
set /p first=<"%answer%"
setlocal EnableDelayedExpansion
set "status=0"
if not defined first goto report
if "!first!"=="Fehler in Scriptaufruf" set "status=2"
for %%K in (EIdHTTPProtocolException:3 EIdSocketError:4 EIdNotASocket:4 EIdConnClosedGracefully:4 ^
            EIdConnectTimeout:4 EIdReadTimeout:4 EIdReadLnMaxLineLengthExceeded:5 EIdInvalidAlgorithm:5 ^
            EIdHostRequired:5 EIdPortRequired:5 EIdCouldNotBindSocket:5 EIdStackInitializationFailed:5 ^
            EIdWinsockStubError:5 EInOutError:5 EOSError:5) do (
  for /f "tokens=1,2 delims=:" %%A in ("%%K") do (
    set "rest=!first:*%%A: =!"
    if "%%A: !rest!"=="!first!" set "status=%%B"
  )
)

:report
if not "%status%"=="0" (
  type "%answer%" 1>&2
  echo garden-lamp %~1: not switched ^(status %status%^) 1>&2
)
del "%answer%" 2>nul
exit /b %status%
