@echo off
rem Gives up with a reason and exit code 3.
rem Written to CONOUT$: Wine's pseudo console shows only what reaches the console.
(
  echo [1m[32m[1/2][0m Checking the game
  echo Setup stopped: missing game file
  exit /b 3
) >CONOUT$
