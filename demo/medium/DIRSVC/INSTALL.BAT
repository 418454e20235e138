@echo off
rem Directory Services: its set-up runs behind relay, from this folder.
cd /d "%~dp0"
relay.exe
