@echo off
rem cmd /c setup.cmd GAME CHOICES: steps, a window title, a progress counter
rem with carriage returns (progress.txt), a second program started in its
rem own console, and two launchers. setup.sh prints the same for Linux.
rem Each line writes to CONOUT$: Wine's pseudo console shows only what is
rem written to the console itself, not a child's plain standard output.
title windows setup
>CONOUT$ echo [1m[32m[1/3][0m Checking the game
>CONOUT$ echo game: %~1
>CONOUT$ echo choices: %~2
>CONOUT$ echo [1m[32m[2/3][0m Copying data
>CONOUT$ type progress.txt
start "helper" /min ping -n 2 127.0.0.1
>CONOUT$ echo [1m[32m[3/3][0m Making launchers
mkdir out
copy /y launchers\Play.bat out\Play.bat >nul
copy /y launchers\Editor.cmd out\Editor.cmd >nul
>CONOUT$ echo Done.
