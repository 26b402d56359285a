@echo off
rem Gives up with a reason and exit code 3.
rem Each line writes to CONOUT$: Wine's pseudo console shows only what is
rem written to the console itself, not a child's plain standard output.
>CONOUT$ echo [1m[32m[1/2][0m Checking the game
>CONOUT$ echo Setup stopped: missing game file
exit /b 3
