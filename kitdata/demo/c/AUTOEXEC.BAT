@ECHO OFF
ECHO Welcome to the simulated PC of the multimedia upgrade kit.
SET DEMO=works
PATH C:\DEMO
SYSINFO
