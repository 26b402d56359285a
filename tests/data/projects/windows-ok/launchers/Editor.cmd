@echo off
rem Writes where it runs and whether the installer started it, in UTF-8
rem (cmd writes a file in the console's code page).
chcp 65001 >nul
echo Editor %CD% %TRELKIN_LAUNCHER%>> "%~dp0..\played.txt"
