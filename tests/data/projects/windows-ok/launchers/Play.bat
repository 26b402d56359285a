@echo off
rem Writes where it runs and whether the installer started it.
echo Play %CD% %TRELKIN_LAUNCHER%>> "%~dp0..\played.txt"
