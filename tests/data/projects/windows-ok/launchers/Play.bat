@echo off
rem Writes where it runs and whether the installer started it, in UTF-8
rem (cmd writes a file in the console's code page). The redirection comes
rem first: "1>>" at the end would redirect handle 1 and drop the 1.
chcp 65001 >nul
>> "%~dp0..\played.txt" echo Play %CD% %TRELKIN_LAUNCHER%
