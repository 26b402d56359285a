@echo off
rem Gives up with a reason and exit code 3.
echo [1m[32m[1/2][0m Checking the game
echo Setup stopped: missing game file
exit /b 3
