@ECHO OFF
ECHO Welcome to the simulated PC of the multimedia upgrade kit.
SET DEMO=works
SET TONEKIT=C:\KEX16
SET BLASTER=A220 I5 D1 T4
PATH C:\DEMO
C:\CDROM\MSCDEX.EXE /D:MSCD001 /M:12 /L:E /V
SYSINFO
C:\KEX16\AUDPREP1 /b
