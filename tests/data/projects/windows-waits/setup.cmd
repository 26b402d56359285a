@echo off
rem A setup that lasts a minute, with a second program started in its own
rem console: what a cancel or a close must end, all of it.
rem Each line writes to CONOUT$: Wine's pseudo console shows only what is
rem written to the console itself, not a child's plain standard output.
>CONOUT$ echo [1m[32m[1/2][0m Waiting
start "helper" /min ping -n 60 127.0.0.1
ping -n 60 127.0.0.1 >nul
>CONOUT$ echo [1m[32m[2/2][0m Never reached
